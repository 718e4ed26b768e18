/*
 * Starts the built program as a child with fork and execv, its standard input, output and error
 * bound to files under the temporary folder, or its output to /dev/full or a pipe, then polls for
 * its end for about 60 s. StartedProgram owns the child and the three files: Finish reads the
 * pipe, reaps the child and reads the files back, and the destructor kills a child still running
 * and unlinks the files. RunProgram starts a run and finishes it at once.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "program_process_posix.h"
#include "program_run.h"

namespace sl::testing_cli {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Names the program in the folder of /proc/self/exe: /b/tests/cli_test gives
// /b/tests/sitemap-links-cli; if readlink fails the path is empty, npos + 1 is 0, and only the
// bare name remains.
std::string CliProgramPath() {
  char self[PATH_MAX + 1] = {};
  const ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
  const std::string path(self, length > 0 ? static_cast<size_t>(length) : 0);
  return path.substr(0, path.rfind('/') + 1) + "sitemap-links-cli";
}

StartedProgram::StartedProgram(const std::vector<std::string>& args, const std::string& input,
                               const std::string& folder, OutputTo output, bool ignoreBrokenPipe)
    : output_(output) {
  // The standard streams' files lie apart from the folder the test looks at.
  static int serial = 0;
  // The pid and a per-process serial keep the file names of concurrent runs apart.
  const std::string base = std::filesystem::temp_directory_path().string() + "/sl-cli-run-" +
                           std::to_string(getpid()) + "-" + std::to_string(++serial);
  in_ = base + ".stdin";
  out_ = base + ".stdout";
  err_ = base + ".stderr";
  std::ofstream(in_, std::ios::binary) << input;
  const std::string program = CliProgramPath();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int fds[2] = {-1, -1};
  // If the pipe cannot be made, pid_ stays -1 and Started() is false.
  if (output == OutputTo::kPipeClosedAfterOneLine && pipe(fds) != 0) return;

  pid_ = fork();
  if (pid_ == 0) {
    int out = -1;
    if (output == OutputTo::kFile) {
      out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (output == OutputTo::kFullDevice) {
      out = open("/dev/full", O_WRONLY);
    } else {
      out = fds[1];
      // The child drops the read end, so once the parent closes its own no reader is left and
      // writes to the pipe fail.
      close(fds[0]);
    }
    const int standard[] = {open(in_.c_str(), O_RDONLY), out,
                            open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
    for (int i = 0; i < 3; ++i) {
      // Any stream that cannot be opened or bound ends the child with 127, which Finish reports as
      // the status.
      if (standard[i] < 0 || dup2(standard[i], i) < 0) _exit(127);
    }
    // Set either way, since an ignored SIGPIPE is kept across execv.
    signal(SIGPIPE, ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execv(program.c_str(), pointers.data());
    _exit(127);
  }
  if (output == OutputTo::kPipeClosedAfterOneLine) {
    close(fds[1]);
    pipe_ = fds[0];
  }
}

StartedProgram::~StartedProgram() {
  if (pipe_ >= 0) close(pipe_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const std::string& path : {in_, out_, err_}) unlink(path.c_str());
}

void StartedProgram::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

ProgramRun StartedProgram::Finish() {
  ProgramRun run;
  if (pid_ <= 0) return run;
  if (pipe_ >= 0) {
    // One line (64 KB at the most), then the reader goes away.
    char c = 0;
    for (int i = 0; i < 65536 && read(pipe_, &c, 1) == 1; ++i) {
      run.out += c;
      if (c == '\n') break;
    }
    close(pipe_);
    pipe_ = -1;
  }
  int status = 0;
  pid_t ended = 0;
  // 6000 polls of 10 ms, about 60 s; on timeout the status stays -1 and pid_ is kept, so the
  // destructor kills and reaps the child.
  for (int i = 0; i < 6000 && ended == 0; ++i) {
    ended = waitpid(pid_, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == pid_) {
    // A child killed by SIGTERM (15) gives 143, as a shell shows it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  if (output_ == OutputTo::kFile) run.out = ReadAll(out_);
  run.err = ReadAll(err_);
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::string& folder) {
  StartedProgram program(args, input, folder);
  return program.Finish();
}

}  // namespace sl::testing_cli
