/*
 * Saves the link box to url.txt in the run directory. The box's text is read, stripped of spaces
 * at both ends, turned into bytes and written whole. SaveResult records whether that write worked,
 * and only a success puts the path into the status line.
 */
#include "app/link_list.h"

#include <utility>

#include "app/run_directory.h"
#include "system/process.h"
#include "system/save.h"

namespace sl {

bool SaveResult = false;

void RemoveOuterBlanks(Text& text) {
  std::string_view bytes = text.View();
  size_t first = bytes.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    text = Text("");
    return;
  }
  size_t last = bytes.find_last_not_of(' ');
  if (first == 0 && last + 1 == bytes.size()) return;
  // For "  ab " first is 2 and last is 3, so substr(2, 2) keeps "ab"; a text with no outer spaces
  // returns above unchanged.
  text = Text(bytes.substr(first, last + 1 - first));
}

Text TrimmedLinkText(Text& variable) {
  if (variable.IsAbsent()) return Text();
  RemoveOuterBlanks(variable);
  return variable;
}

Text LinkListPath() { return TextConcat(RunDirectory(), PathSeparator(), "url.txt"); }

void SaveLinkList(MainWindow& window) {
  ByteBuffer data;
  {
    Text content = window.ReadContent(kLinkBox);
    // TrimmedLinkText without its copy: the box's content can be large.
    RemoveOuterBlanks(content);
    data = TextToBytes(std::move(content));
  }
  const Text path = LinkListPath();
  SaveResult = WriteWholeFile(path, data).Ok();
  // On a failed write the status line keeps whatever caption it had.
  if (!SaveResult) return;
  window.SetCaption(kStatusLine, TextConcat("写出文件成功：", path));
}

}  // namespace sl
