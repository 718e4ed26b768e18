#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "program_run.h"

namespace sl::testing_cli {

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HANDLE Inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// UTF-8 names, whatever the ANSI code page.
std::filesystem::path Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string CliProgramPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::u8string path =
      (std::filesystem::path(self).parent_path() / "sitemap-links-cli.exe").u8string();
  return std::string(path.begin(), path.end());
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::string& folder) {
  const std::filesystem::path dir = Path(folder);
  // The standard streams' files lie apart from the folder the test looks at.
  static int serial = 0;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() /
      ("sl-cli-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
  const std::filesystem::path stdinPath = base.wstring() + L".stdin";
  const std::filesystem::path stdoutPath = base.wstring() + L".stdout";
  const std::filesystem::path stderrPath = base.wstring() + L".stderr";
  std::ofstream(stdinPath, std::ios::binary) << input;
  ProgramRun run;
  const HANDLE in = Inheritable(stdinPath, GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = Inheritable(stdoutPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = Inheritable(stderrPath, GENERIC_WRITE, CREATE_ALWAYS);
  const std::wstring program = Path(CliProgramPath()).wstring();
  // Every argument quoted; the tests' arguments hold no quotes of their own.
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::string& arg : args) {
    commandLine += L" \"" + Path(arg).wstring() + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, dir.c_str(), &startup, &info);
  for (HANDLE h : {in, out, err}) CloseHandle(h);
  if (started) {
    CloseHandle(info.hThread);
    if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(info.hProcess, &code);
      run.status = static_cast<int>(code);
    } else {
      TerminateProcess(info.hProcess, 1);
      WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hProcess);
  }
  run.out = ReadAll(stdoutPath);
  run.err = ReadAll(stderrPath);
  std::error_code ignored;
  for (const auto& path : {stdinPath, stdoutPath, stderrPath}) {
    std::filesystem::remove(path, ignored);
  }
  return run;
}

}  // namespace sl::testing_cli
