#include "system/save.h"

#include <random>
#include <utility>

#include "system/interrupt.h"

namespace sl {

namespace {

WriteFault injectedFault = WriteFault::kNone;

bool Injected(WriteFault step) { return injectedFault == step; }

// Small writes are gathered into blocks of this size before they reach the
// system.
constexpr size_t kBlockSize = 64 * 1024;

// Another program may hold a name of ours only by chance: a few new names
// are enough.
constexpr int kNameAttempts = 16;

uint32_t NextSerial() {
  static std::minstd_rand generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

}  // namespace

void InjectWriteFault(WriteFault fault) { injectedFault = fault; }

FileSave::~FileSave() { Discard(); }

void FileSave::Discard() {
  out_.Close();
  if (temporary_.empty()) return;
  file::Remove(temporary_);
  ForgetOnInterrupt();
  temporary_.clear();
}

FileStatus FileSave::Fail(FileStatus status) {
  Discard();
  if (failure_) failure_ = std::move(status);
  return failure_;
}

FileStatus FileSave::Begin(const std::string& path) {
  Discard();
  failure_ = FileStatus();
  buffer_.clear();
  if (FileStatus s = file::Inspect(path, target_); !s) return Fail(std::move(s));
  if (target_.exists) {
    // Only a check here: the old file stays free for others until the end.
    file::Handle held;
    if (FileStatus s = file::Hold(target_, held); !s) return Fail(std::move(s));
  }
  for (int attempt = 0; attempt < kNameAttempts && !out_.IsOpen(); ++attempt) {
    std::string candidate = file::TemporaryPath(target_, NextSerial());
    bool nameTaken = false;
    FileStatus s = file::CreateNew(candidate, target_, out_, nameTaken);
    if (s) {
      temporary_ = std::move(candidate);
      RemoveOnInterrupt(temporary_);
    } else if (!nameTaken) {
      return Fail(std::move(s));
    }
  }
  if (!out_.IsOpen()) return Fail(FileStatus::Failure("no free name for a temporary file"));
  return FileStatus();
}

FileStatus FileSave::WriteOut(std::string_view bytes) {
  if (bytes.empty()) return FileStatus();
  if (Injected(WriteFault::kWrite)) return FileStatus::Failure(file::DiskFullReason());
  return file::WriteAll(out_, bytes.data(), bytes.size());
}

FileStatus FileSave::Flush() {
  FileStatus s = WriteOut(buffer_);
  buffer_.clear();
  return s;
}

bool FileSave::Write(std::string_view bytes) {
  if (!failure_ || !out_.IsOpen()) return false;
  if (buffer_.size() + bytes.size() <= kBlockSize) {
    buffer_.append(bytes);
    return true;
  }
  FileStatus s = Flush();
  // A large piece goes straight on, without a copy.
  if (s && bytes.size() >= kBlockSize) {
    s = WriteOut(bytes);
  } else if (s) {
    buffer_.append(bytes);
  }
  if (s) return true;
  Fail(std::move(s));
  return false;
}

FileStatus FileSave::Commit() {
  if (!failure_) return failure_;
  if (!out_.IsOpen()) return Fail(FileStatus::Failure("nothing begun"));
  if (FileStatus s = Flush(); !s) return Fail(std::move(s));
  if (Injected(WriteFault::kSync)) return Fail(FileStatus::Failure(file::DiskFullReason()));
  if (FileStatus s = file::FlushToDisk(out_); !s) return Fail(std::move(s));
  if (Injected(WriteFault::kClose)) return Fail(FileStatus::Failure(file::DiskFullReason()));
  if (!out_.Close()) return Fail(FileStatus::Failure("the file could not be closed"));
  // The old file may have changed while the new content was written: it is
  // checked again, and held from here to the replace.
  const std::string path = target_.path;
  if (FileStatus s = file::Inspect(path, target_); !s) return Fail(std::move(s));
  file::Handle held;
  if (target_.exists) {
    if (FileStatus s = file::Hold(target_, held); !s) return Fail(std::move(s));
  }
  if (Injected(WriteFault::kRename)) return Fail(FileStatus::Failure(file::DiskFullReason()));
  if (FileStatus s = file::Replace(temporary_, target_, held); !s) return Fail(std::move(s));
  // In place: the name is the file's now.
  ForgetOnInterrupt();
  temporary_.clear();
  return FileStatus();
}

FileStatus WriteWholeFile(const Text& path, const ByteBuffer& data) {
  FileSave save;
  if (FileStatus s = save.Begin(std::string(path.View())); !s) return s;
  save.Write(std::string_view(reinterpret_cast<const char*>(data.Data()),
                              static_cast<size_t>(data.Length())));
  return save.Commit();
}

}  // namespace sl
