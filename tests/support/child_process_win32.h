// A second Windows program for the tests: started through the wide (W)
// functions from UTF-8 names, whatever the ANSI code page; its standard
// handles on pipes (its output read back) or on files; its end awaited for a
// bounded time, and the program ended when it does not come.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <limits>
#include <string>

namespace sl::test {

// The folder of this test program, where the build puts the other programs,
// in UTF-8.
std::string ThisProgramFolder();

class ChildProcess {
 public:
  struct Options {
    // The working folder, UTF-8; empty: this program's.
    std::string folder;
    // Files for the standard handles, UTF-8: input read from an existing
    // file, output and error written anew. All empty: pipes, output and
    // error sharing one (ReadLine, ReadAll, CloseInput).
    std::string inputFile;
    std::string outputFile;
    std::string errorFile;
  };

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is ended.
  ~ChildProcess();

  // Starts `program` (UTF-8) with `arguments` (UTF-8, already quoted as
  // needed).
  bool Start(const std::string& program, const std::string& arguments);
  bool Start(const std::string& program, const std::string& arguments, const Options& options);

  DWORD Id() const { return id_; }

  // One line of the child's output without its line break; empty at the end.
  std::string ReadLine();
  // The rest of the output (at most 1 MB), once the child has ended.
  std::string ReadAll();
  // Closes the child's standard input: the end of its input.
  void CloseInput();

  // The exit code once the child has ended, kNotEnded when it is still
  // running after `limitMs` (it is then ended): -1 is an exit code of its own.
  static constexpr int kNotEnded = std::numeric_limits<int>::min();
  int Wait(DWORD limitMs);

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

}  // namespace sl::test
