// Replacing a file's whole content, all or nothing: the new content goes to a
// temporary file beside the old one, is put on the disk, and replaces the old
// file in one step. On every failure on the way the old file stays as it was
// and the temporary file is removed, also when the program is interrupted
// (system/interrupt.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "system/file.h"
#include "text/text.h"

namespace sl {

// A save whose content is written piece by piece, as the command-line
// program writes its output.
class FileSave {
 public:
  FileSave() = default;
  FileSave(const FileSave&) = delete;
  FileSave& operator=(const FileSave&) = delete;
  // Without Commit the temporary file goes and the old file stays.
  ~FileSave();

  // Checks that `path` can be replaced and opens the temporary file beside
  // it. Refused, with nothing created, for an empty or invalid path, a
  // missing or read-only folder, something other than a file in its place,
  // a read-only file, or a file another program holds locked.
  FileStatus Begin(const std::string& path);

  // Adds bytes to the new content; false once any write has failed (the
  // reason comes with Commit).
  bool Write(std::string_view bytes);

  // Puts the new content on the disk and in the place of the old file,
  // checked again as Begin did. The first failure since Begin, if any.
  FileStatus Commit();

 private:
  FileStatus Fail(FileStatus status);
  FileStatus WriteOut(std::string_view bytes);
  FileStatus Flush();
  void Discard();

  file::Target target_;
  file::Handle out_;
  std::string temporary_;
  std::string buffer_;
  FileStatus failure_;
};

// Writes `data` as the whole new content of the file at `path`, creating it
// when missing; refused or failed as FileSave says, with the file left
// exactly as it was.
FileStatus WriteWholeFile(const Text& path, const ByteBuffer& data);

// The steps of a save at which tests can make the system fail, as a full
// disk would. Stays in force until set back to kNone.
enum class WriteFault { kNone, kWrite, kSync, kClose, kRename };
void InjectWriteFault(WriteFault fault);

}  // namespace sl
