// Times one click on 按钮1 in the Win32 window, from the click until the box
// has been drawn, for sitemaps of 5,000, 20,000 and 50,000 addresses served on
// 127.0.0.1, with the edit control and with the rich-edit box as the link
// box; the in-memory window's click on the same server is the peer. Then the
// same click step by step, each step timed: the download, Execute, the reads
// of the sub-matches (each appended to the held text), the insertion of that
// text into the box until the box is drawn, and the save:
//   app_click_win32_bench [runs] [addresses...]
// or the steps of one click on a sitemap of three addresses and then one
// <loc> element of so many kilobytes without a break (8, 16 and 32 by
// default), in the edit control:
//   app_click_win32_bench --long [kilobytes...]
// Needs a display (under Wine: an X server). The regular-expression component
// is the system's when it can be made, else the built-in one (under Wine,
// WINEDLLOVERRIDES=vbscript=d takes the system's away).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// winsock2.h before windows.h, which objbase.h brings in.
#include <winsock2.h>

#include <objbase.h>

#include "app/extraction.h"
#include "app/link_list.h"
#include "app/run_directory.h"
#include "app/shell.h"
#include "app/window_memory.h"
#include "app/window_win32.h"
#include "support/loopback_server.h"
#include "support/sitemaps.h"
#include "support/temp_dir.h"
#include "system/document_encoding.h"
#include "timing.h"
#include "web/web_request.h"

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

// A fresh window, shown, with `url` typed into 编辑框_地图.
void OpenWindow(sl::Win32WindowSystem& windows, const std::string& url) {
  std::string error;
  if (!sl::LoadMainWindow(
          windows, sl::TheMainWindowDesign(),
          {.created = &sl::OnMainWindowCreated, .extractClicked = &sl::OnExtractClicked}, error)) {
    std::fprintf(stderr, "no window: %s\n", error.c_str());
    std::exit(1);
  }
  PumpPending();
  const std::wstring wide(url.begin(), url.end());
  SetWindowTextW(windows.Window()->Handle(sl::ControlId::编辑框_地图), wide.c_str());
}

// What the user waits for: the box drawn with the end of the list.
void DrawBox(sl::Win32MainWindow& window) {
  UpdateWindow(window.Toplevel());
  RedrawWindow(window.Handle(sl::ControlId::编辑框_链接), nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
}

void CheckSaved(const std::string& urlTxt, int addresses) {
  const auto saved = sl::test::ReadFile(urlTxt);
  const auto lines = saved ? std::count(saved->begin(), saved->end(), '\n') : 0;
  if (lines != addresses) std::fprintf(stderr, "url.txt has %ld lines\n", static_cast<long>(lines));
}

// One click in a fresh window.
double Win32Click(sl::MultiLineControl kind, const std::string& url, const std::string& urlTxt,
                  int addresses) {
  sl::Win32WindowSystem windows(kind);
  OpenWindow(windows, url);
  sl::Win32MainWindow& window = *windows.Window();
  HWND button = window.Handle(sl::ControlId::按钮1);
  const double seconds = TimeIt([&] {
    SendMessageW(button, BM_CLICK, 0, 0);
    DrawBox(window);
  });
  CheckSaved(urlTxt, addresses);
  return seconds;
}

enum Stage { kDownload, kExecute, kReads, kInsertion, kSave, kStages };
constexpr const char* kStageNames[kStages] = {"download", "Execute", "sub-match reads", "insertion",
                                              "save"};

// The steps of OnExtractClicked, one by one, in a fresh window; the seconds
// of each.
std::vector<double> StagedClick(sl::MultiLineControl kind, const std::string& url,
                                const std::string& urlTxt, int addresses) {
  sl::Win32WindowSystem windows(kind);
  OpenWindow(windows, url);
  sl::Win32MainWindow& window = *windows.Window();
  std::vector<double> stages(kStages);
  stages[kDownload] = TimeIt([&] {
    sl::WebRequestOptions options;
    options.method = 0;
    sl::ByteBuffer body = sl::WebRequest(window.ReadContent(sl::kAddressBox), options);
    if (std::optional<std::string> utf8 = sl::DocumentAsUtf8(body.View())) {
      body = sl::ByteBuffer(std::move(*utf8));
    }
    sl::SitemapText = sl::BytesToText(std::move(body));
  });
  stages[kExecute] = TimeIt([&] {
    sl::LinkMatcher->CreateAndExecute("<loc>(.*?)</loc>", sl::SitemapText, false, false, true,
                                      true);
    sl::MatchTotal = sl::LinkMatcher->MatchCount();
  });
  stages[kReads] = TimeIt([&] {
    for (sl::LinkIndex = 1; sl::LinkIndex <= sl::MatchTotal; ++sl::LinkIndex) {
      sl::LinkLine = sl::TextConcat(sl::LinkMatcher->SubmatchText(sl::LinkIndex, 1), "\r\n");
      window.AppendText(sl::kLinkBox, sl::LinkLine);
    }
  });
  stages[kInsertion] = TimeIt([&] {
    // The window puts the held text into the box before it handles a message.
    SendMessageW(window.Toplevel(), WM_NULL, 0, 0);
    DrawBox(window);
  });
  stages[kSave] = TimeIt([&] { sl::SaveLinkList(window); });
  CheckSaved(urlTxt, addresses);
  return stages;
}

const char* ComponentName() {
  CLSID clsid{};
  IUnknown* object = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(L"VBScript.RegExp", &clsid)) &&
      SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)))) {
    object->Release();
    return "the system's (VBScript.RegExp)";
  }
  return "the built-in one";
}

}  // namespace

// Three addresses, then one address of `kilobytes` KB with no break in it.
std::string LongElementSitemap(int kilobytes) {
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (int i = 1; i <= 3; ++i) {
    document += "<url><loc>http://example.com/page/" + std::to_string(i) + "</loc></url>\n";
  }
  document += "<url><loc>http://example.com/";
  document.append(static_cast<size_t>(kilobytes) * 1024, 'a');
  document += "</loc></url>\n</urlset>\n";
  return document;
}

// The steps of one click on each long-element sitemap, in the edit control,
// and how the insertion grows with the element's length.
int LongElement(std::vector<int> sizes) {
  if (sizes.empty()) sizes = {8, 16, 32};
  sl::test::TempDir dir;
  sl::FixRunDirectory(sl::Text(dir.Str()));
  sl::test::SiteServer server;
  sl::InitGlobals();
  std::printf("regular-expression component: %s\n", ComponentName());
  std::printf("three addresses and one long one, in the edit control (seconds)\n");
  std::printf("%9s", "long one");
  for (const char* name : kStageNames) std::printf(" %16s", name);
  std::printf(" %16s\n", "insertion growth");
  double previous = 0;
  int previousSize = 0;
  for (int kilobytes : sizes) {
    const std::string path = "/long-" + std::to_string(kilobytes) + ".xml";
    server.Serve(path, LongElementSitemap(kilobytes), "application/xml");
    const std::vector<double> stages =
        StagedClick(sl::MultiLineControl::kEdit, server.Url(path), dir.File("url.txt"), 4);
    std::printf("%6d KB", kilobytes);
    for (double seconds : stages) std::printf(" %16.3f", seconds);
    // Against the previous length: 2x for a doubling is linear, 4x quadratic.
    if (previousSize > 0) {
      std::printf(" %6.2fx for %.2fx", stages[kInsertion] / previous,
                  static_cast<double>(kilobytes) / previousSize);
    }
    std::printf("\n");
    std::fflush(stdout);
    previous = stages[kInsertion];
    previousSize = kilobytes;
  }
  sl::ExitCleanup();
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--long") {
    std::vector<int> kilobytes;
    for (int i = 2; i < argc; ++i) kilobytes.push_back(std::max(1, std::atoi(argv[i])));
    return LongElement(kilobytes);
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {5000, 20000, 50000};

  sl::test::TempDir dir;
  sl::FixRunDirectory(sl::Text(dir.Str()));
  const std::string urlTxt = dir.File("url.txt");
  sl::test::SiteServer server;
  sl::InitGlobals();
  std::printf("regular-expression component: %s\n", ComponentName());
  std::printf("%d runs each (median); seconds, and microseconds an address\n", runs);
  std::printf("%9s %20s %20s %20s %9s %9s\n", "addresses", "in-memory (peer)", "edit control",
              "rich edit", "edit/peer", "rich/edit");

  struct Row {
    int addresses;
    double memory, edit, rich;
    std::vector<double> editStages, richStages;
  };
  std::vector<Row> rows;
  for (int addresses : sizes) {
    const std::string path = "/sitemap-" + std::to_string(addresses) + ".xml";
    server.Serve(path, sl::test::MakeSitemap(addresses), "application/xml");
    const std::string url = server.Url(path);
    std::vector<double> memory, edit, rich;
    std::vector<std::vector<double>> editStages(kStages), richStages(kStages);
    for (int i = 0; i < runs; ++i) {
      sl::MemoryMainWindow window(sl::TheMainWindowDesign(), &sl::OnExtractClicked);
      sl::OnMainWindowCreated(window);
      window.Type(sl::ControlId::编辑框_地图, url);
      memory.push_back(TimeIt([&] { window.ClickButton(); }));
      edit.push_back(Win32Click(sl::MultiLineControl::kEdit, url, urlTxt, addresses));
      rich.push_back(Win32Click(sl::MultiLineControl::kRichEdit, url, urlTxt, addresses));
      const std::vector<double> e =
          StagedClick(sl::MultiLineControl::kEdit, url, urlTxt, addresses);
      const std::vector<double> r =
          StagedClick(sl::MultiLineControl::kRichEdit, url, urlTxt, addresses);
      for (int s = 0; s < kStages; ++s) {
        editStages[s].push_back(e[s]);
        richStages[s].push_back(r[s]);
      }
    }
    Row row{addresses, Median(memory), Median(edit), Median(rich), {}, {}};
    for (int s = 0; s < kStages; ++s) {
      row.editStages.push_back(Median(editStages[s]));
      row.richStages.push_back(Median(richStages[s]));
    }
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
  std::printf(
      "\nthe click step by step (median seconds, share of the steps' sum, and against the "
      "in-memory click)\n");
  std::printf("%9s %-16s %27s %27s\n", "addresses", "step", "edit control", "rich edit");
  for (const Row& row : rows) {
    double editSum = 0, richSum = 0;
    for (int s = 0; s < kStages; ++s) {
      editSum += row.editStages[s];
      richSum += row.richStages[s];
    }
    auto cell = [&](double seconds, double sum) {
      char text[40];
      std::snprintf(text, sizeof text, "%7.3f s %5.1f%% %7.2fx", seconds, 100 * seconds / sum,
                    seconds / row.memory);
      return std::string(text);
    };
    for (int s = 0; s < kStages; ++s) {
      std::printf("%9d %-16s %27s %27s\n", row.addresses, kStageNames[s],
                  cell(row.editStages[s], editSum).c_str(),
                  cell(row.richStages[s], richSum).c_str());
    }
    std::printf("%9d %-16s %27s %27s\n", row.addresses, "sum", cell(editSum, editSum).c_str(),
                cell(richSum, richSum).c_str());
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
