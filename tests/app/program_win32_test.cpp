// sitemap-links.exe itself, as a user runs it: started from a folder of its
// own, an address typed into 编辑框_地图, a click on 按钮1, then Esc; url.txt
// holds the addresses byte for byte, Chinese ones included. The build runs
// this twice: with the system's "VBScript.RegExp", and with that component
// taken away from Wine's processes (the built-in one stands in): both must
// give this same url.txt. It runs twice more as a Windows before 10 1903 runs
// the program, which ignores the manifest's UTF-8 code page: a build of it
// without that (sitemap-links-ansi.exe) under the ANSI code page of a Chinese
// (936) and of a Western (1252) locale (SL_WINE_LOCALE, scripts/wine-run.sh):
// the same captions, the same url.txt, also from a folder named in Chinese.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process_win32.h"
#include "support/encoding_samples.h"
#include "support/loopback_server.h"
#include "support/run_locale.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "system/codepage_decoder.h"
#include "win32_support.h"

// After windows.h (win32_support.h).
#include <tlhelp32.h>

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
  test::WaitUntil(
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
  // The title, then the caption of every control, read through the W functions.
  std::vector<std::string> captions;
  // Whether the system's "VBScript.RegExp" (vbscript.dll) was loaded by the
  // time the click was done; none when the process's modules could not be read.
  std::optional<bool> systemRegExpLoaded;
};

// Whether process `pid` has vbscript.dll loaded: COM loads it when the
// program makes the system's "VBScript.RegExp"; where that component is taken
// away nothing does, and the built-in one answers.
std::optional<bool> HasVbscriptLoaded(DWORD pid) {
  // A snapshot may fail while the process loads a module: a few tries.
  HANDLE snapshot = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 10 && snapshot == INVALID_HANDLE_VALUE; ++attempt) {
    snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
  }
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  bool found = false;
  BOOL more = Module32FirstW(snapshot, &module);
  for (int n = 0; more && !found && n < 10000; ++n) {
    found = CompareStringOrdinal(module.szModule, -1, L"vbscript.dll", -1, TRUE) == CSTR_EQUAL;
    more = Module32NextW(snapshot, &module);
  }
  CloseHandle(snapshot);
  return found;
}

// The component this run names (SL_EXPECTED_REGEXP: "system" or
// "built-in"); none when it names none.
std::optional<bool> ExpectsTheSystemsRegExp() {
  const char* named = std::getenv("SL_EXPECTED_REGEXP");
  if (named == nullptr || *named == '\0') return std::nullopt;
  return std::string(named) == "system";
}

// The program under test: the build's, or the one without the UTF-8 code page
// when the run has a locale of its own.
std::string ProgramUnderTest() {
  const char* locale = std::getenv("SL_WINE_LOCALE");
  return locale != nullptr && *locale != '\0' ? "sitemap-links-ansi.exe" : "sitemap-links.exe";
}

// One session: start from `folder` (UTF-8, inside a temporary folder), type,
// click, wait for url.txt, Esc.
Session RunProgram(const std::string& address, const std::string& folder = "") {
  test::TempDir dir;
  Session run;
  std::filesystem::path place = dir.Path();
  if (!folder.empty()) {
    place /= std::filesystem::path(std::u8string(folder.begin(), folder.end()));
    std::filesystem::create_directory(place);
  }
  run.folder = test::Utf16To8(place.wstring());
  const std::filesystem::path program = place / L"sitemap-links.exe";
  std::filesystem::copy_file(test::ThisProgramFolder() + "\\" + ProgramUnderTest(), program);

  test::ChildProcess child;
  const bool started = child.Start(test::Utf16To8(program.wstring()), "");
  EXPECT_TRUE(started);
  if (!started) return run;

  HWND main = FindMainWindow(child.Id());
  EXPECT_NE(main, nullptr);
  if (main == nullptr) return run;
  HWND addressBox = GetDlgItem(main, kAddressBoxId);
  HWND button = GetDlgItem(main, kButtonId);
  HWND status = GetDlgItem(main, kStatusId);
  run.captions.push_back(test::TextOf(main));
  for (int id = 1; id <= kStatusId; ++id)
    run.captions.push_back(test::TextOf(GetDlgItem(main, id)));

  // Typed, one character at a time, into the address box.
  for (wchar_t c : test::Utf8To16(address)) PostMessageW(addressBox, WM_CHAR, c, 1);
  PostMessageW(button, BM_CLICK, 0, 0);
  const std::string urlTxt = test::Utf16To8((place / L"url.txt").wstring());
  test::WaitUntil([&] { return !test::TextOf(status).empty(); }, std::chrono::seconds(60));
  run.status = test::TextOf(status);
  run.urlTxt = test::ReadFile(urlTxt);
  run.systemRegExpLoaded = HasVbscriptLoaded(child.Id());

  PostMessageW(addressBox, WM_KEYDOWN, VK_ESCAPE, 1);
  run.exitCode = child.Wait(30000);
  return run;
}

TEST(ProgramTest, TypeClickSaveAndEsc) {
  test::SiteServer server;
  // Chinese in a path and in a host, as UTF-8 bytes, and mixed-case tags.
  const std::string sitemap =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>\n"
      "<url><loc>https://example.com/</loc></url>\n"
      "<url><LOC>https://example.com/产品/茶叶?q=绿茶</LOC></url>\n"
      "<url><loc>https://例子.中国/关于</loc></url>\n"
      "</urlset>\n";
  server.Serve("/sitemap.xml", sitemap, "application/xml");
  const std::string expected =
      "https://example.com/\r\nhttps://example.com/产品/茶叶?q=绿茶\r\nhttps://例子.中国/关于\r\n";

  // Every control in the design's order, the title first: the link box and
  // the address box empty, the hyperlink boxes showing their targets.
  const std::vector<std::string> captions = {"网页链接获取工具（只能通过网站地图获取）",
                                             "",
                                             "网站地图",
                                             "",
                                             "提取并保存",
                                             "青禾资源网：",
                                             "",
                                             "青禾互联：",
                                             "",
                                             ""};
  // A folder named in Chinese, as a user's own (桌面\链接工具) may be.
  for (const std::string folder : {"", "网页链接工具"}) {
    SCOPED_TRACE("folder " + folder);
    const Session run = RunProgram(server.Url("/sitemap.xml"), folder);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.urlTxt, expected);
    EXPECT_EQ(run.status, "写出文件成功：" + run.folder + "\\url.txt");
    // The run used the component it names: an override that took nothing
    // away would leave the system's loaded.
    if (const std::optional<bool> system = ExpectsTheSystemsRegExp()) {
      EXPECT_EQ(run.systemRegExpLoaded, *system);
    }
    ASSERT_EQ(run.captions.size(), captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
      // The hyperlink boxes' targets are addresses: not empty is their check.
      if (i == 6 || i == 8) {
        EXPECT_EQ(run.captions[i].rfind("http", 0), 0u) << run.captions[i];
      } else {
        EXPECT_EQ(run.captions[i], captions[i]) << i;
      }
    }
  }
  EXPECT_EQ(server.Received().size(), 2u);
}

// Documents in other encodings, named by a mark or a declaration, or by
// nothing in the code page of the system's locale: url.txt gets their
// addresses in UTF-8.
TEST(ProgramTest, DocumentsInOtherEncodingsGiveUtf8) {
  test::SiteServer server;
  test::ExpectTheRunsChineseLocale();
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
      server.Serve(path, test::SampleSitemap(sample, naming), "application/xml");
      const Session run = RunProgram(server.Url(path));
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.urlTxt, test::SampleAddress(sample) + "\r\n");
    }
  }
}

}  // namespace
}  // namespace sl
