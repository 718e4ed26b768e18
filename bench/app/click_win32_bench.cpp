// Times one click on 按钮1 in the Win32 window, from the click until the box
// has been drawn, for sitemaps of 5,000, 20,000 and 50,000 addresses served on
// 127.0.0.1, with the edit control and with the rich-edit box as the link
// box; the in-memory window's click on the same server is the peer:
//   app_click_win32_bench [runs] [addresses...]
// Needs a display (under Wine: an X server).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/extraction.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "app/window_memory.h"
#include "app/window_win32.h"
#include "support/loopback_server.h"
#include "support/sitemaps.h"
#include "support/temp_dir.h"
#include "timing.h"

namespace {

using sl::bench::Median;
using sl::bench::TimeIt;

void PumpPending() {
  MSG message{};
  for (int i = 0; i < 100000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// One click in a fresh window; false when url.txt lacks lines.
double Win32Click(sl::MultiLineControl kind, const std::string& url, const std::string& urlTxt,
                  int addresses) {
  sl::Win32WindowSystem windows(kind);
  std::string error;
  if (!sl::LoadMainWindow(
          windows, sl::TheMainWindowDesign(),
          {.created = &sl::OnMainWindowCreated, .extractClicked = &sl::OnExtractClicked}, error)) {
    std::fprintf(stderr, "no window: %s\n", error.c_str());
    std::exit(1);
  }
  sl::Win32MainWindow& window = *windows.Window();
  PumpPending();
  const std::wstring wide(url.begin(), url.end());
  SetWindowTextW(window.Handle(sl::ControlId::编辑框_地图), wide.c_str());
  HWND button = window.Handle(sl::ControlId::按钮1);
  const double seconds = TimeIt([&] {
    SendMessageW(button, BM_CLICK, 0, 0);
    // What the user waits for: the box drawn with the end of the list.
    UpdateWindow(window.Toplevel());
    RedrawWindow(window.Handle(sl::ControlId::编辑框_链接), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
  });
  const auto saved = sl::test::ReadFile(urlTxt);
  const auto lines = saved ? std::count(saved->begin(), saved->end(), '\n') : 0;
  if (lines != addresses) std::fprintf(stderr, "url.txt has %ld lines\n", static_cast<long>(lines));
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {5000, 20000, 50000};

  sl::test::TempDir dir;
  sl::FixRunDirectory(sl::Text(dir.Str()));
  const std::string urlTxt = dir.File("url.txt");
  sl::test::SiteServer server;
  sl::InitGlobals();
  std::printf("%d runs each (median); seconds, and microseconds an address\n", runs);
  std::printf("%9s %20s %20s %20s %9s %9s\n", "addresses", "in-memory (peer)", "edit control",
              "rich edit", "edit/peer", "rich/edit");

  struct Row {
    int addresses;
    double memory, edit, rich;
  };
  std::vector<Row> rows;
  for (int addresses : sizes) {
    const std::string path = "/sitemap-" + std::to_string(addresses) + ".xml";
    server.Serve(path, sl::test::MakeSitemap(addresses), "application/xml");
    const std::string url = server.Url(path);
    std::vector<double> memory, edit, rich;
    for (int i = 0; i < runs; ++i) {
      sl::MemoryMainWindow window(sl::TheMainWindowDesign(), &sl::OnExtractClicked);
      sl::OnMainWindowCreated(window);
      window.Type(sl::ControlId::编辑框_地图, url);
      memory.push_back(TimeIt([&] { window.ClickButton(); }));
      edit.push_back(Win32Click(sl::MultiLineControl::kEdit, url, urlTxt, addresses));
      rich.push_back(Win32Click(sl::MultiLineControl::kRichEdit, url, urlTxt, addresses));
    }
    const Row row{addresses, Median(memory), Median(edit), Median(rich)};
    rows.push_back(row);
    auto cell = [&](double seconds) {
      char text[32];
      std::snprintf(text, sizeof text, "%7.3f s %7.1f us", seconds, 1e6 * seconds / addresses);
      return std::string(text);
    };
    std::printf("%9d %20s %20s %20s %8.2fx %8.2fx\n", addresses, cell(row.memory).c_str(),
                cell(row.edit).c_str(), cell(row.rich).c_str(), row.edit / row.memory,
                row.rich / row.edit);
    std::fflush(stdout);
  }
  if (rows.size() > 1) {
    const Row& first = rows.front();
    const Row& last = rows.back();
    auto growth = [&](double a, double b) { return (b / last.addresses) / (a / first.addresses); };
    std::printf(
        "time an address, %d against %d addresses: in-memory %.2fx, edit %.2fx, rich edit "
        "%.2fx\n",
        last.addresses, first.addresses, growth(first.memory, last.memory),
        growth(first.edit, last.edit), growth(first.rich, last.rich));
  }
  sl::ExitCleanup();
  return 0;
}
