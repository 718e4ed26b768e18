#include "app/extraction.h"

#include <optional>
#include <string>
#include <utility>

#include "app/link_list.h"
#include "system/document_encoding.h"
#include "web/request_method.h"
#include "web/web_request.h"

namespace sl {

Text SitemapText;
std::unique_ptr<RegexMatcher> LinkMatcher;
int32_t MatchTotal = 0;
int32_t LinkIndex = 0;
Text LinkLine;

void InitGlobals() { LinkMatcher = std::make_unique<RegexMatcher>(); }

void ExitCleanup() {
  SitemapText = Text();
  if (LinkMatcher) {
    LinkMatcher->Destroy();
    LinkMatcher.reset();
  }
  LinkLine = Text();
}

// The user sees the link box with its vertical scroll bar from the first moment.
void OnMainWindowCreated(MainWindow& window) {
  window.SetScrollBarMode(kLinkBox, kVerticalScrollBar);
}

void OnExtractClicked(MainWindow& window) {
  {
    ByteBuffer body;
    {
      Text address = window.ReadContent(kAddressBox);
      WebRequestOptions options;
      options.method = kMethodGet;
      body = WebRequest(address, options);
    }
    // Every text here is UTF-8: a document in another encoding is converted,
    // so its characters survive; a UTF-8 one is taken byte for byte.
    if (std::optional<std::string> utf8 = DocumentAsUtf8(body.View())) {
      body = ByteBuffer(std::move(*utf8));
    }
    SitemapText = BytesToText(std::move(body));
  }

  // Without a matcher (the shell did not run InitGlobals) nothing matches.
  MatchTotal = 0;
  if (LinkMatcher) {
    LinkMatcher->CreateAndExecute("<loc>(.*?)</loc>", SitemapText, /*caseSensitive=*/false,
                                  /*multiline=*/false, /*global=*/true,
                                  /*expandQuoteMarker=*/true);
    MatchTotal = LinkMatcher->MatchCount();
  }
  const int32_t total = MatchTotal;
  for (LinkIndex = 1; LinkIndex <= total; ++LinkIndex) {
    LinkLine = TextConcat(LinkMatcher->SubmatchText(LinkIndex, 1), "\r\n");
    window.AppendText(kLinkBox, LinkLine);
  }

  SaveLinkList(window);
}

}  // namespace sl
