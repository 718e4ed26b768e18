// The built sitemap-links-cli under what only a running process meets: an
// interrupt in the middle of a run, standard output closed under it or
// failing.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_process_posix.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace sl {
namespace {

using test::FileNames;
using test::Gate;
using test::ReadFile;
using test::SiteServer;
using test::TempDir;
using test::WaitUntil;
using test::WriteFile;
using testing_cli::OutputTo;
using testing_cli::ProgramRun;
using testing_cli::StartedProgram;

std::string Urlset(int first, int count) {
  std::string xml = "<urlset>\n";
  for (int i = first; i < first + count; ++i) {
    xml += "<url><loc>http://p.test/" + std::to_string(i) + "</loc></url>\n";
  }
  return xml + "</urlset>\n";
}

size_t LineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(CliProgramInterruptTest, AnInterruptedRunKeepsTheOutputFileAndRemovesItsTemporaryFile) {
  struct Case {
    int signal;
    int status;  // as a shell shows it
  };
  const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    WriteFile(dir.File("links.txt"), "the list of yesterday\n");
    // One document is read at once, the other held until the test is done.
    Gate held;
    SiteServer site;
    site.Serve("/first.xml", Urlset(0, 5000));
    site.On("/held.xml", [&held](const httplib::Request&, httplib::Response& response) {
      held.Wait();
      response.set_content(Urlset(5000, 1), "application/xml");
    });
    StartedProgram program(
        {"-o", "links.txt", "--concurrency", "1", site.Url("/first.xml"), site.Url("/held.xml")},
        "", dir.Str());
    ASSERT_TRUE(program.Started());
    // The first document's addresses sit in the temporary file beside it.
    ASSERT_TRUE(WaitUntil([&] { return site.HitsOf("/held.xml") == 1; }));
    ASSERT_EQ(FileNames(dir.Path()).size(), 2u);
    program.Signal(c.signal);
    const ProgramRun run = program.Finish();
    held.Open();
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(ReadFile(dir.File("links.txt")), "the list of yesterday\n");
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"links.txt"});
  }
}

TEST(CliProgramOutputTest, StandardOutputClosedEarlyOrFailingEndsTheRunQuietly) {
  TempDir dir;
  // Far more than a pipe holds, in documents read one after the other.
  SiteServer site;
  std::vector<std::string> args{"--concurrency", "1"};
  for (int i = 0; i < 20; ++i) {
    const std::string path = "/part" + std::to_string(i) + ".xml";
    site.Serve(path, Urlset(i * 5000, 5000));
    args.push_back(site.Url(path));
  }
  struct Case {
    const char* name;
    OutputTo output;
    bool ignoreBrokenPipe;
  };
  const Case cases[] = {
      {"head -n 1", OutputTo::kPipeClosedAfterOneLine, false},
      {"head -n 1, SIGPIPE ignored", OutputTo::kPipeClosedAfterOneLine, true},
      {"/dev/full", OutputTo::kFullDevice, false},
  };
  for (const Case& c : cases) {
    const int hitsBefore = static_cast<int>(site.Received().size());
    StartedProgram program(args, "", dir.Str(), c.output, c.ignoreBrokenPipe);
    ASSERT_TRUE(program.Started());
    const ProgramRun run = program.Finish();
    EXPECT_NE(run.status, 0) << c.name;
    EXPECT_NE(run.status, -1) << c.name;
    // At most one line on standard error, about the output.
    EXPECT_LE(LineCount(run.err), 1u) << c.name << ": " << run.err;
    if (!run.err.empty()) {
      EXPECT_NE(run.err.find("standard output"), std::string::npos) << c.name << ": " << run.err;
    }
    // Nothing more is fetched once the output is gone.
    EXPECT_LT(static_cast<int>(site.Received().size()) - hitsBefore, 20) << c.name;
    if (c.output == OutputTo::kPipeClosedAfterOneLine) {
      EXPECT_EQ(run.out, "http://p.test/0\n") << c.name;
    }
  }
}

}  // namespace
}  // namespace sl
