// The built sitemap-links-cli as a user runs it, through its own main(): its
// standard streams, its output file and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/gzip.h"
#include "support/temp_dir.h"

namespace sl {
namespace {

using test::FileNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using testing_cli::ProgramRun;
using testing_cli::RunProgram;

std::string Urlset(int count) {
  std::string xml = "<?xml version=\"1.0\"?>\n<urlset>\n";
  for (int i = 0; i < count; ++i) {
    xml += "<url><loc>http://p.test/" + std::to_string(i) + "</loc></url>\n";
  }
  return xml + "</urlset>\n";
}

std::string Lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "http://p.test/" + std::to_string(i) + "\n";
  return lines;
}

size_t LineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

class CliProgramTest : public ::testing::Test {
 protected:
  // Each test first checks that its temporary folder exists and that the program was built beside
  // this test binary, and stops if not.
  void SetUp() override {
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_TRUE(std::filesystem::exists(testing_cli::CliProgramPath()))
        << testing_cli::CliProgramPath();
  }
  TempDir dir;
};

TEST_F(CliProgramTest, AGzippedSitemapOnStandardInputComesOutWhole) {
  // Gzip of 5000 addresses; the test goes on only if its bytes include 0x1a.
  const std::string gzipped = test::Gzip(Urlset(5000));
  // A ^Z byte, which ends a stream read in text mode on Windows.
  ASSERT_NE(gzipped.find('\x1a'), std::string::npos);
  // "-" reads the sitemap from standard input; every line must come out and nothing go to standard
  // error.
  const ProgramRun run = RunProgram({"-"}, gzipped, dir.Str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Lines(5000));
  EXPECT_EQ(run.err, "");
}

TEST_F(CliProgramTest, OutputFileReplacedWholeAndStandardOutputLeftEmpty) {
  WriteFile(dir.File("links.txt"), "an older and much longer list\n");
  WriteFile(dir.File("sitemap.xml"), Urlset(3));
  // Run in dir, so -o links.txt and sitemap.xml resolve inside it.
  const ProgramRun run = RunProgram({"-o", "links.txt", "sitemap.xml"}, "", dir.Str());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Only the three new lines remain, none of the longer older text.
  EXPECT_EQ(ReadFile(dir.File("links.txt")), Lines(3));
  std::vector<std::string> names = FileNames(dir.Path());
  // Sorted before comparing; exactly these two names means no temporary file was left beside the
  // output.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"links.txt", "sitemap.xml"}));
}

TEST_F(CliProgramTest, FileNamesBeyondTheAnsiCodePageReachTheirFiles) {
  // 地图.xml in, 链接.txt out: UTF-8 names, whatever code page Windows runs in.
  const std::string in = "\xe5\x9c\xb0\xe5\x9b\xbe.xml";
  const std::string out = "\xe9\x93\xbe\xe6\x8e\xa5.txt";
  const auto path = [&](const std::string& name) {
    return dir.Path() / std::u8string(name.begin(), name.end());
  };
  // Both names go through u8string so their bytes are read as UTF-8 on every platform.
  std::ofstream(path(in), std::ios::binary) << Urlset(2);
  const ProgramRun run = RunProgram({"-o", out, in}, "", dir.Str());
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream written(path(out), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), Lines(2));
}

TEST_F(CliProgramTest, ExitStatusTellsUsageErrorsAndFailedDocuments) {
  WriteFile(dir.File("sitemap.xml"), Urlset(2));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole output, or its start with --help
    const char* errHas;
  };
  // Status 2 for usage errors, 1 for a document that fails, 0 otherwise.
  const Case cases[] = {
      {{"--no-such-option", "sitemap.xml"}, 2, "", "Try 'sitemap-links-cli --help'"},
      {{}, 2, "", "Try 'sitemap-links-cli --help'"},
      // A missing document fails the run; the one that was read comes out.
      {{"sitemap.xml", "missing.xml"}, 1, Lines(2), "missing.xml"},
      {{"--version"}, 0, "sitemap-links-cli " SL_VERSION "\n", ""},
      {{"--help"}, 0, "Usage: sitemap-links-cli [options] ADDRESS", ""},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.args, "", dir.Str());
    const std::string name = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(run.status, c.status) << name << ": " << run.err;
    // For --help only the start of the output is compared.
    if (name == "--help") {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(run.out, c.out) << name;
    }
    // An empty errHas always matches, since find of an empty string returns 0.
    EXPECT_NE(run.err.find(c.errHas), std::string::npos) << name << ": " << run.err;
  }
}

TEST_F(CliProgramTest, AnOutputFileThatCannotBeWrittenFailsWithItsReasonAndIsKept) {
  WriteFile(dir.File("sitemap.xml"), Urlset(2));
  WriteFile(dir.File("read-only.txt"), "kept\n");
  ASSERT_TRUE(test::MakeReadOnly(dir.File("read-only.txt")));
  std::filesystem::create_directory(dir.Path() / "folder");
  struct Case {
    const char* output;
    const char* reason;
  };
  const Case cases[] = {
      {"read-only.txt", "read-only file"},
      {"folder", "not a regular file"},
      {"missing/links.txt", "no such folder"},
  };
  // Each unwritable output ends with status 1 and a single line on standard error naming the
  // reason.
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram({"-o", c.output, "sitemap.xml"}, "", dir.Str());
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.output << ": " << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  }
  EXPECT_EQ(ReadFile(dir.File("read-only.txt")), "kept\n");
  // Three entries, sitemap.xml, read-only.txt and folder: no file and no missing/ folder was made.
  EXPECT_EQ(FileNames(dir.Path()).size(), 3u);
}

}  // namespace
}  // namespace sl
