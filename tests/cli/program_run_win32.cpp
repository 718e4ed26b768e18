/*
 * Runs the built program through test::ChildProcess, its standard streams bound to files named in
 * UTF-8 under the temporary folder, waits at most 60 s, reads output and messages back, then
 * removes the three files.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "program_run.h"
#include "support/child_process_win32.h"

namespace sl::testing_cli {

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// UTF-8 names, whatever the ANSI code page.
std::filesystem::path Path(const std::string& utf8) {
  // The bytes are taken as UTF-8 through u8string; a plain std::string would be read in the ANSI
  // code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::string CliProgramPath() { return test::ThisProgramFolder() + "\\sitemap-links-cli.exe"; }

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::string& folder) {
  // The standard streams' files lie apart from the folder the test looks at.
  static int serial = 0;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("sl-cli-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
  test::ChildProcess::Options options;
  options.folder = folder;
  options.inputFile = Utf8(base) + ".stdin";
  options.outputFile = Utf8(base) + ".stdout";
  options.errorFile = Utf8(base) + ".stderr";
  std::ofstream(Path(options.inputFile), std::ios::binary) << input;
  // Every argument quoted; the tests' arguments hold no quotes of their own.
  std::string arguments;
  // Each argument is wrapped in quotes so blanks stay inside it.
  for (const std::string& arg : args) arguments += " \"" + arg + "\"";

  ProgramRun run;
  test::ChildProcess child;
  if (child.Start(CliProgramPath(), arguments, options)) {
    const int code = child.Wait(60000);
    // The status stays -1 when the start fails or the child has not ended after 60000 ms.
    if (code != test::ChildProcess::kNotEnded) run.status = code;
  }
  run.out = ReadAll(Path(options.outputFile));
  run.err = ReadAll(Path(options.errorFile));
  std::error_code ignored;
  // The error_code form of remove reports instead of throwing, so a file that was never made is
  // passed over.
  for (const std::string& file : {options.inputFile, options.outputFile, options.errorFile}) {
    std::filesystem::remove(Path(file), ignored);
  }
  return run;
}

}  // namespace sl::testing_cli
