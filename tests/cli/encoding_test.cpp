// The command-line program on sitemaps in every encoding it reads, served on
// 127.0.0.1: the addresses come out in UTF-8 whatever names the encoding.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "cli/run.h"
#include "support/encoding_samples.h"
#include "support/loopback_server.h"
#include "support/run_locale.h"
#include "system/codepage_decoder.h"

namespace sl {
namespace {

using test::EncodingSample;
using test::Naming;
using test::SiteServer;

// One in-process run: status keeps -1 until RunCli returns, and out and err gather every byte
// written to each stream, in order.
struct Output {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program on one address with --retries 0, so a failed fetch ends the run at once instead
// of being tried again; both callbacks append under one mutex so writes from different threads
// cannot interleave, and the out callback returns true for each write.
Output Read(const std::string& address) {
  Output output;
  std::mutex mutex;
  CliStreams streams;
  streams.out = [&](std::string_view bytes) {
    std::lock_guard lock(mutex);
    output.out.append(bytes);
    return true;
  };
  streams.err = [&](std::string_view bytes) {
    std::lock_guard lock(mutex);
    output.err.append(bytes);
  };
  output.status = RunCli({"--retries", "0", address}, streams, DefaultTransport());
  return output;
}

TEST(CliEncodingTest, EveryEncodingInEveryNamingGivesItsAddressesInUtf8) {
  SiteServer site;
  test::ExpectTheRunsChineseLocale();
  // Read once and handed to NamingsOf, so which namings are tried for a sample depends on the
  // system's legacy code page.
  const Encoding legacy = SystemLegacyEncoding();
  int n = 0;
  for (const EncodingSample& sample : test::EncodingSamples()) {
    for (const Naming naming : test::NamingsOf(sample, legacy)) {
      SCOPED_TRACE(std::string(sample.label) + " named by " + test::NamingName(naming));
      // A fresh path for each sample and naming, numbered by n: the third pair is served at
      // /sitemap3.xml, so no case reads a document served for an earlier one.
      const std::string path = "/sitemap" + std::to_string(++n) + ".xml";
      // Only the kContentType naming puts the charset in the header; every other naming is served
      // as bare application/xml, so the name must come from the document itself or be absent.
      site.Serve(path, test::SampleSitemap(sample, naming),
                 naming == Naming::kContentType
                     ? "application/xml; charset=" + std::string(sample.label)
                     : "application/xml");
      const Output output = Read(site.Url(path));
      // Where the system cannot decode the encoding, only the fallback message is checked, and the
      // status and addresses are left unchecked.
      if (test::SystemLacks(sample.encoding)) {
        EXPECT_NE(output.err.find("read as UTF-8"), std::string::npos) << output.err;
        continue;
      }
      EXPECT_EQ(output.status, 0) << output.err;
      EXPECT_EQ(output.out, test::SampleAddress(sample) + "\n");
      // Read in the system's code page for want of a name: said once.
      const bool guessed = naming == Naming::kNothing && sample.encoding != Encoding::kUtf8;
      // A guess is made only when nothing names the encoding and the sample is not UTF-8, and the
      // note must appear exactly then.
      const size_t note = output.err.find("the code page of this system");
      EXPECT_EQ(note != std::string::npos, guessed) << output.err;
      if (guessed) {
        // Searching on from one byte past the first note must find no second one, so the guess is
        // reported once per run.
        EXPECT_EQ(output.err.find("the code page", note + 1), std::string::npos);
      }
    }
  }
}

TEST(CliEncodingTest, DeclarationOverCharsetAndLabelsThatNameNothing) {
  SiteServer site;
  const std::string gbk = "\xd6\xd0\xce\xc4";   // 中文 in GBK
  const std::string sjis = "\x93\xfa\x96\x7b";  // 日本 in Shift_JIS
  struct Case {
    const char* name;
    std::string document;
    std::string type;
    std::string address;
    const char* note;  // on standard error, or nothing
  };
  // Each case gives the body, the Content-Type, the one address expected on standard output and
  // the note expected on standard error; a null note means standard error must not mention
  // "encoding" at all.
  const std::vector<Case> cases = {
      {"declared GBK, served as Shift_JIS: the declaration wins",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><urlset><url><loc>http://e.com/" + gbk +
           "</loc></url></urlset>",
       "text/xml; charset=Shift_JIS", "http://e.com/中文", nullptr},
      {"charset spelt oddly, with blanks",
       "<urlset><url><loc>http://e.com/" + sjis + "</loc></url></urlset>",
       "text/xml;CharSet=\"  SJIS \"", "http://e.com/日本", nullptr},
      {"declaration spelt as browsers allow",
       "<?xml version=\"1.0\" encoding=\"x-gbk\"?><urlset><url><loc>http://e.com/" + gbk +
           "</loc></url></urlset>",
       "text/xml", "http://e.com/中文", nullptr},
      {"unknown label: UTF-8, with a note",
       "<?xml version=\"1.0\" encoding=\"x-klingon\"?><urlset><url><loc>http://e.com/中文</loc>"
       "</url></urlset>",
       "text/xml", "http://e.com/中文", "\"x-klingon\" is not one this program reads"},
      {"unknown charset: UTF-8, with a note",
       "<urlset><url><loc>http://e.com/中文</loc></url></urlset>", "text/xml; charset=utf-9",
       "http://e.com/中文", "\"utf-9\" is not one this program reads"},
      {"declared UTF-8, written in GBK: U+FFFD for each broken sequence",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>http://e.com/" + gbk +
           "</loc></url></urlset>",
       "text/xml; charset=GBK", "http://e.com/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       nullptr},
      {"UTF-16 markup without mark or declaration, as XML readers take it",
       test::Encoded(Encoding::kUtf16Le, "<urlset><url><loc>http://e.com/a</loc></url></urlset>"),
       "text/xml", "http://e.com/a", nullptr},
      {"plain-text list in its charset", "http://e.com/" + gbk + "\n", "text/plain; charset=gb2312",
       "http://e.com/中文", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/case" + std::to_string(++n);
    site.Serve(path, c.document, c.type);
    const Output output = Read(site.Url(path));
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, c.address + "\n");
    if (c.note) {
      EXPECT_NE(output.err.find(c.note), std::string::npos) << output.err;
    } else {
      EXPECT_EQ(output.err.find("encoding"), std::string::npos) << output.err;
    }
  }
}

}  // namespace
}  // namespace sl
