// sitemap-links.exe itself, as a user runs it: started from a folder of its
// own, an address typed into 编辑框_地图, a click on 按钮1, then Esc; url.txt
// holds the addresses byte for byte, Chinese ones included. The build runs
// this twice: with the system's "VBScript.RegExp", and with that component
// taken away from Wine's processes (the built-in one stands in): both must
// give this same url.txt.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_process_win32.h"
#include "encoding_samples.h"
#include "sitemap_server.h"
#include "system/codepage_decoder.h"
#include "test_support.h"
#include "win32_support.h"

namespace sl {
namespace {

// The controls' window ids: their place in the design, plus one.
constexpr int kAddressBoxId = 3;
constexpr int kButtonId = 4;
constexpr int kStatusId = 9;

struct WindowSearch {
  DWORD pid;
  HWND found;
};

// A named callback: on 32-bit Windows a lambda converts to a function of the
// C calling convention, not the stdcall one EnumWindows calls.
BOOL CALLBACK TakeMainWindow(HWND window, LPARAM param) {
  auto& s = *reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == s.pid && IsWindowVisible(window) && GetDlgItem(window, kButtonId) != nullptr) {
    s.found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible main window of process `pid`, once it is there.
HWND FindMainWindow(DWORD pid) {
  WindowSearch search{pid, nullptr};
  test::WaitFor(
      [&] {
        EnumWindows(&TakeMainWindow, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      std::chrono::seconds(30));
  return search.found;
}

struct Session {
  int exitCode = -1;
  std::optional<std::string> urlTxt;
  std::string status;
  std::string folder;
};

// One session: start, type, click, wait for url.txt, Esc.
Session RunProgram(const std::string& address) {
  test::TempDir dir;
  Session run;
  run.folder = dir.Str();
  const std::string program = dir.File("sitemap-links.exe");
  std::filesystem::copy_file(test::ThisProgramFolder() + "\\sitemap-links.exe", program);

  test::ChildProcess child;
  const bool started = child.Start(program, "");
  EXPECT_TRUE(started);
  if (!started) return run;

  HWND main = FindMainWindow(child.Id());
  EXPECT_NE(main, nullptr);
  if (main == nullptr) return run;
  HWND addressBox = GetDlgItem(main, kAddressBoxId);
  HWND button = GetDlgItem(main, kButtonId);
  HWND status = GetDlgItem(main, kStatusId);

  // Typed, one character at a time, into the address box.
  for (wchar_t c : test::Utf8To16(address)) PostMessageW(addressBox, WM_CHAR, c, 1);
  PostMessageW(button, BM_CLICK, 0, 0);
  const std::string urlTxt = dir.File("url.txt");
  test::WaitFor([&] { return !test::TextOf(status).empty(); }, std::chrono::seconds(60));
  run.status = test::TextOf(status);
  run.urlTxt = test::ReadFile(urlTxt);

  PostMessageW(addressBox, WM_KEYDOWN, VK_ESCAPE, 1);
  run.exitCode = child.Wait(30000);
  return run;
}

TEST(ProgramTest, TypeClickSaveAndEsc) {
  test::SitemapServer server;
  // Chinese in a path and in a host, as UTF-8 bytes, and mixed-case tags.
  const std::string sitemap =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>\n"
      "<url><loc>https://example.com/</loc></url>\n"
      "<url><LOC>https://example.com/产品/茶叶?q=绿茶</LOC></url>\n"
      "<url><loc>https://例子.中国/关于</loc></url>\n"
      "</urlset>\n";
  server.Serve("/sitemap.xml", sitemap);
  const std::string expected =
      "https://example.com/\r\nhttps://example.com/产品/茶叶?q=绿茶\r\nhttps://例子.中国/关于\r\n";

  const Session run = RunProgram(server.Url("/sitemap.xml"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.urlTxt, expected);
  EXPECT_EQ(run.status, "写出文件成功：" + run.folder + "\\url.txt");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// Documents in other encodings, named by a mark or a declaration, or by
// nothing in the code page of the system's locale: url.txt gets their
// addresses in UTF-8.
TEST(ProgramTest, DocumentsInOtherEncodingsGiveUtf8) {
  test::SitemapServer server;
  const Encoding legacy = SystemLegacyEncoding();
  int n = 0;
  for (const test::EncodingSample& sample : test::EncodingSamples()) {
    const bool wanted = sample.encoding == Encoding::kUtf16Le ||
                        sample.encoding == Encoding::kGbk || sample.encoding == Encoding::kBig5 ||
                        sample.encoding == Encoding::kShiftJis ||
                        sample.encoding == Encoding::kWindows1251 || sample.encoding == legacy;
    if (!wanted) continue;
    for (const test::Naming naming : test::NamingsOf(sample, legacy)) {
      if (naming == test::Naming::kContentType) continue;
      SCOPED_TRACE(std::string(sample.label) + " named by " + test::NamingName(naming));
      const std::string path = "/sitemap" + std::to_string(++n) + ".xml";
      server.Serve(path, test::SampleSitemap(sample, naming));
      const Session run = RunProgram(server.Url(path));
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.urlTxt, test::SampleAddress(sample) + "\r\n");
    }
  }
}

}  // namespace
}  // namespace sl
