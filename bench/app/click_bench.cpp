// Times one click on 按钮1 for a sitemap of 50,000 addresses (the protocol's
// most per file) served on 127.0.0.1, from the click to url.txt, and the same
// list made by curl and grep, in the same run on the same server:
//   app_click_bench [runs] [addresses]
// The server runs in a process of its own, so that the peak memory of a click
// is the click's alone. The GTK window needs a display; without one only the
// in-memory click runs.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/extraction.h"
#include "app/link_list.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "app/window_gtk.h"
#include "app/window_memory.h"
#include "gtk_support.h"
#include "support/loopback_server.h"
#include "support/sitemaps.h"
#include "support/temp_dir.h"
#include "timing.h"
#include "web/web_request.h"

namespace {

using sl::bench::Median;
using sl::bench::TimeIt;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) * 1024;
  }
  return 0;
}

// The resident memory a click adds at its peak, from a program that has not
// clicked yet: the globals of earlier clicks are released, freed memory goes
// back to the system, and the kernel's high-water mark starts again.
class PeakMemory {
 public:
  PeakMemory() {
    sl::ExitCleanup();
    sl::InitGlobals();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    before_ = StatusBytes("VmRSS");
  }
  double Added() const { return StatusBytes("VmHWM") - before_; }
  double Kept() const { return StatusBytes("VmRSS") - before_; }

 private:
  double before_ = 0;
};

// Serves the sitemap from a child process until the parent ends; the port.
int ServeInChild(const std::string& sitemap, pid_t& child) {
  int portPipe[2];
  int lifePipe[2];
  if (pipe(portPipe) != 0 || pipe(lifePipe) != 0) return -1;
  child = fork();
  if (child == 0) {
    close(portPipe[0]);
    close(lifePipe[1]);
    sl::test::SiteServer server;
    server.Serve("/sitemap.xml", sitemap, "application/xml");
    const int port = server.Port();
    if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
    char byte;
    while (read(lifePipe[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(portPipe[1]);
  close(lifePipe[0]);
  // The write end stays open in this process alone; the child ends with it.
  fcntl(lifePipe[1], F_SETFD, FD_CLOEXEC);
  int port = -1;
  if (read(portPipe[0], &port, sizeof port) != sizeof port) port = -1;
  close(portPipe[0]);
  return port;
}

// The handler's steps one by one, to show where an in-memory click goes:
// the time of each, and the memory the click holds after it.
void PrintSteps(const std::string& url, double pipe, double documentBytes) {
  sl::MemoryMainWindow window(sl::TheMainWindowDesign(), nullptr);
  window.Type(sl::kAddressBox, url);
  PeakMemory peak;
  std::vector<std::pair<double, double>> steps;
  auto step = [&](const std::function<void()>& work) {
    const double time = TimeIt(work);
    steps.emplace_back(time / pipe, peak.Kept() / documentBytes);
  };
  sl::ByteBuffer body;
  step([&] {
    sl::WebRequestOptions options;
    options.method = 0;
    body = sl::WebRequest(window.ReadContent(sl::kAddressBox), options);
  });
  step([&] { sl::SitemapText = sl::BytesToText(std::move(body)); });
  step([&] {
    sl::LinkMatcher->CreateAndExecute("<loc>(.*?)</loc>", sl::SitemapText, false, false, true,
                                      true);
    sl::MatchTotal = sl::LinkMatcher->MatchCount();
  });
  step([&] {
    for (sl::LinkIndex = 1; sl::LinkIndex <= sl::MatchTotal; ++sl::LinkIndex) {
      sl::LinkLine = sl::TextConcat(sl::LinkMatcher->SubmatchText(sl::LinkIndex, 1), "\r\n");
      window.AppendText(sl::kLinkBox, sl::LinkLine);
    }
  });
  step([&] { sl::SaveLinkList(window); });
  const char* names[] = {"fetch", "to text", "match", "list", "save"};
  std::printf("  its steps             time x the pipeline, memory held after x the document\n");
  for (size_t i = 0; i < steps.size(); ++i) {
    std::printf("    %-8s            %6.2f x   %6.2f x\n", names[i], steps[i].first,
                steps[i].second);
  }
  std::printf("    peak                           %6.2f x\n", peak.Added() / documentBytes);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A second size shows how the times grow: in proportion, nothing quadratic.
  const int kAddresses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50000;
  const double documentBytes = [&] {
    const std::string sitemap = sl::test::MakeSitemap(kAddresses);
    return static_cast<double>(sitemap.size());
  }();
  pid_t serverProcess = -1;
  const int port = ServeInChild(sl::test::MakeSitemap(kAddresses), serverProcess);
  if (port <= 0) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  sl::test::TempDir dir;
  sl::FixRunDirectory(sl::Text(dir.Str()));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/sitemap.xml";
  const std::string urlTxt = dir.File("url.txt");
  constexpr double kMb = 1024.0 * 1024.0;
  std::printf("sitemap: %d addresses, %.1f MB, %d runs each (median)\n", kAddresses,
              documentBytes / kMb, runs);

  const std::string pipeline = "curl -s '" + url + "' | grep -oiP '<loc>\\K.*?(?=</loc>)' > '" +
                               dir.File("pipeline.txt") + "'";
  std::vector<double> pipelineTimes;
  for (int i = 0; i < runs; ++i) {
    pipelineTimes.push_back(TimeIt([&] {
      if (std::system(pipeline.c_str()) != 0) std::fprintf(stderr, "pipeline failed\n");
    }));
  }
  const double pipe = Median(pipelineTimes);
  std::printf("curl | grep -oiP        %8.3f s\n", pipe);

  sl::InitGlobals();
  auto expectFullList = [&] {
    auto saved = sl::test::ReadFile(urlTxt);
    size_t lines = saved ? static_cast<size_t>(std::count(saved->begin(), saved->end(), '\n')) : 0;
    if (lines != static_cast<size_t>(kAddresses))
      std::fprintf(stderr, "url.txt has %zu lines\n", lines);
  };
  auto printMemory = [&](const char* what, const std::vector<double>& peaks) {
    const double peak = Median(peaks);
    std::printf("  peak memory %-12s %6.0f MB   %.2f x the document\n", what, peak / kMb,
                peak / documentBytes);
  };

  std::vector<double> memoryTimes;
  std::vector<double> memoryPeaks;
  for (int i = 0; i < runs; ++i) {
    sl::MemoryMainWindow window(sl::TheMainWindowDesign(), &sl::OnExtractClicked);
    sl::OnMainWindowCreated(window);
    window.Type(sl::kAddressBox, url);
    PeakMemory peak;
    memoryTimes.push_back(TimeIt([&] { window.ClickButton(); }));
    memoryPeaks.push_back(peak.Added());
    expectFullList();
  }
  const double memory = Median(memoryTimes);
  std::printf("in-memory click         %8.3f s   %.2f x the pipeline\n", memory, memory / pipe);
  printMemory("of the click", memoryPeaks);
  PrintSteps(url, pipe, documentBytes);

  if (gtk_init_check(nullptr, nullptr)) {
    std::vector<double> gtkTimes;
    std::vector<double> settleTimes;
    std::vector<double> gtkPeaks;
    std::vector<double> gtkKept;
    for (int i = 0; i < runs; ++i) {
      sl::GtkWindowSystem windows;
      std::string error;
      sl::LoadMainWindow(
          windows, sl::TheMainWindowDesign(),
          {.created = &sl::OnMainWindowCreated, .extractClicked = &sl::OnExtractClicked}, error);
      sl::GtkMainWindow& window = *windows.Window();
      sl::test::PumpUntil([&] { return gtk_widget_get_mapped(window.Toplevel()); });
      sl::test::Settle();
      gtk_entry_set_text(GTK_ENTRY(window.Widget(sl::kAddressBox)), url.c_str());
      PeakMemory peak;
      gtkTimes.push_back(
          TimeIt([&] { gtk_button_clicked(GTK_BUTTON(window.Widget(sl::kExtractButton))); }));
      expectFullList();
      // After the handler the text view lays the lines out in the background
      // and keeps the end in view.
      GtkAdjustment* v =
          gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(window.Placed(sl::kLinkBox)));
      settleTimes.push_back(TimeIt([&] {
        sl::test::PumpUntil(
            [&] {
              return gtk_adjustment_get_upper(v) > kAddresses &&
                     gtk_adjustment_get_value(v) + gtk_adjustment_get_page_size(v) >=
                         gtk_adjustment_get_upper(v) - 1 &&
                     !g_main_context_pending(nullptr);
            },
            std::chrono::seconds(300));
      }));
      gtkPeaks.push_back(peak.Added());
      gtkKept.push_back(peak.Kept());
    }
    const double gtk = Median(gtkTimes);
    const double settle = Median(settleTimes);
    std::printf("GTK click               %8.3f s   %.2f x the pipeline\n", gtk, gtk / pipe);
    std::printf("GTK layout to the end   %8.3f s   %.2f x the pipeline, after the click\n", settle,
                settle / pipe);
    printMemory("with layout", gtkPeaks);
    printMemory("kept after", gtkKept);
  } else {
    std::printf("GTK click               skipped: no display\n");
  }
  sl::ExitCleanup();
  return 0;
}
