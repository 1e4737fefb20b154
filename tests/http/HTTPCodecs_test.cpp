// The engine's pieces that need no server: body codecs, the bandwidth throttle on a manual clock,
// response-head parsing, HTTP dates, cookies, URLs, proxy settings and proxy scripts.

#include <gtest/gtest.h>

#include <future>

#include "HTTPTestSupport.h"
#include "http/ASIDataCompressor.h"
#include "http/ASIDataDecompressor.h"
#include "http/BandwidthThrottle.h"
#include "http/HTTPAuthentication.h"
#include "http/HTTPChunkedBody.h"
#include "http/HTTPCookie.h"
#include "http/HTTPProxySettings.h"

namespace td {
namespace {

using namespace std::chrono_literals;

TEST(BodyCodecs, GzipRoundTripsWholeOrInChunksAndIgnoresTrailingBytes) {
  const std::string text(100000, 'a');
  const auto gz = ASIDataCompressor::compressData(text);
  ASSERT_TRUE(gz);
  EXPECT_EQ(ASIDataDecompressor::uncompressData(*gz).value_or(""), text);
  auto d = ASIDataDecompressor::decompressor();
  std::string chunked;
  for (std::size_t i = 0; i < gz->size(); i += 7) chunked += d->uncompressBytes(gz->data() + i, std::min<std::size_t>(7, gz->size() - i)).value_or("");
  EXPECT_EQ(chunked, text);
  const std::string withTrailer = *gz + "garbage";
  EXPECT_EQ(ASIDataDecompressor::uncompressData(withTrailer).value_or(""), text);
  // Short inputs compress too (the buffer always grows).
  EXPECT_EQ(ASIDataDecompressor::uncompressData(*ASIDataCompressor::compressData("x")).value_or(""), "x");
}

TEST(BodyCodecs, EmptyInputGivesNothingAndCorruptInputTheCodeElevenError) {
  EXPECT_FALSE(ASIDataDecompressor::uncompressData(""));
  EXPECT_FALSE(ASIDataCompressor::compressData(""));
  HTTPErrorPtr error;
  EXPECT_FALSE(ASIDataDecompressor::uncompressData(std::string("\x1f\x8b\x08\x00garbage-garbage", 19), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ASICompressionError);
  EXPECT_EQ(error->description, "Decompression of data failed with code -3");
}

TEST(BodyCodecs, ABodyIsWholeOnlyWithItsEndOfStreamAndInflatesNoFurtherThanItsLimit) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string gz = *ASIDataCompressor::compressData(text);
  const std::string cut = gz.substr(0, gz.size() - 8);  // without its trailer
  HTTPErrorPtr error;
  EXPECT_FALSE(ASIDataDecompressor::uncompressData(cut, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ASICompressionError);
  EXPECT_EQ(error->description, "Decompression of data failed with code -5");

  // Fed in pieces, the stream has ended only once the last byte went in.
  auto d = ASIDataDecompressor::decompressor();
  d->uncompressBytes(gz.data(), gz.size() - 1);
  EXPECT_FALSE(d->streamEnded());
  d->uncompressBytes(gz.data() + gz.size() - 1, 1);
  EXPECT_TRUE(d->streamEnded());

  EXPECT_EQ(ASIDataDecompressor::uncompressData(gz, nullptr, text.size()).value_or(""), text);
  error.reset();
  EXPECT_FALSE(ASIDataDecompressor::uncompressData(gz, &error, text.size() - 1));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->description,
            "Decompression of data failed because the data inflates to more than " + std::to_string(text.size() - 1) + " bytes");
}

TEST(BodyCodecs, FilesCompressWholeAtSliceBoundariesAndAMissingSourceFails) {
  test::ScratchDir dir;
  const std::string exact(262144 * 2, 'q');  // ends exactly at a slice boundary
  test::writeFile(dir.file("in"), exact);
  ASSERT_TRUE(ASIDataCompressor::compressDataFromFile(dir.file("in"), dir.file("gz")));
  ASSERT_TRUE(ASIDataDecompressor::uncompressDataFromFile(dir.file("gz"), dir.file("out")));
  EXPECT_EQ(test::readFile(dir.file("out")), exact);

  HTTPErrorPtr error;
  EXPECT_FALSE(ASIDataDecompressor::uncompressDataFromFile(dir.file("missing"), dir.file("dest"), &error));
  EXPECT_EQ(error->description, "Decompression of " + dir.file("missing") + " failed the file does not exist");
  EXPECT_TRUE(test::readFile(dir.file("dest")).empty());
}

class ThrottleTest : public ::testing::Test {
 protected:
  ManualClock clock;
  BandwidthThrottle throttle{clock};
};

TEST_F(ThrottleTest, AnExcessPausesUntilTheWindowEndPlusItsShareOfTheLimit) {
  throttle.setMaxBandwidthPerSecond(1000);
  throttle.measureBandwidthUsage();  // opens the first window
  const auto windowEnd = *throttle.bandwidthMeasurementDate();
  throttle.incrementBandwidthUsedInLastSecond(1500);
  throttle.measureBandwidthUsage();
  EXPECT_EQ(*throttle.throttleWakeUpTime(), windowEnd + 500ms);
  EXPECT_EQ(throttle.decideStream(), BandwidthThrottle::StreamDecision::Pause);
  clock.advance(1501ms);
  EXPECT_EQ(throttle.decideStream(), BandwidthThrottle::StreamDecision::Resume);
}

TEST_F(ThrottleTest, UploadsReadAQuarterOfTheLimitOrWhatIsLeft) {
  throttle.setMaxBandwidthPerSecond(1000);
  throttle.measureBandwidthUsage();
  throttle.incrementBandwidthUsedInLastSecond(900);
  EXPECT_EQ(throttle.maxUploadReadLength(), 100u);
  throttle.incrementBandwidthUsedInLastSecond(100);
  EXPECT_EQ(throttle.maxUploadReadLength(), 0u);
  EXPECT_EQ(throttle.throttleWakeUpTime(), throttle.bandwidthMeasurementDate());
  throttle.incrementBandwidthUsedInLastSecond(200);
  EXPECT_EQ(throttle.readLength(16384), 1u);  // over the limit: one byte per read

  BandwidthThrottle unlimited{clock};
  EXPECT_EQ(unlimited.maxUploadReadLength(), 0u);
  EXPECT_EQ(unlimited.readLength(16384), 16384u);
}

TEST_F(ThrottleTest, ClosedWindowsFeedTheAverageAndSilentSecondsDropOldEntries) {
  throttle.measureBandwidthUsage();
  throttle.incrementBandwidthUsedInLastSecond(600);
  clock.advance(1001ms);  // closed 1 ms late: the older entry goes
  throttle.measureBandwidthUsage();
  EXPECT_EQ(throttle.averageBandwidthUsedPerSecond(), 600u);
  throttle.incrementBandwidthUsedInLastSecond(200);
  clock.advance(3500ms);  // the window ended 2.5 s ago: old entries go, the new one stays
  throttle.measureBandwidthUsage();
  EXPECT_EQ(throttle.averageBandwidthUsedPerSecond(), 200u);
  clock.advance(1001ms);
  throttle.measureBandwidthUsage();  // nothing booked: the tracker empties
  EXPECT_EQ(throttle.averageBandwidthUsedPerSecond(), 0u);
}

TEST(ResponseHeads, InterimHeadsAreDroppedAndRepeatedFieldsJoined) {
  HTTPResponseHeadParser parser;
  for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n",
                           "set-cookie: b=2; Expires=Sun, 06 Nov 2044 08:49:37 GMT\r\n", "X-Folded: one\r\n",
                           "  two\r\n", "no colon here\r\n"})
    EXPECT_FALSE(parser.addLine(line)) << line;
  ASSERT_TRUE(parser.addLine("\r\n"));
  const auto& head = parser.head();
  EXPECT_EQ(head.statusCode, 200);
  EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(head.setCookies.size(), 2u);
  EXPECT_EQ(head.headers.get("SET-COOKIE").value_or(""), "a=1, b=2; Expires=Sun, 06 Nov 2044 08:49:37 GMT");
  EXPECT_EQ(head.headers.get("x-folded").value_or(""), "one two");
}

TEST(ResponseHeads, FoldedLinesContinueAJoinedFieldAndATakenHeadLeavesNothingBehind) {
  HTTPResponseHeadParser parser;
  for (const char* line : {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n", "X-Joined: one\r\n", "Set-Cookie: b=2\r\n",
                           "x-joined: two\r\n", "\tthree\r\n", "Set-Cookie: c=3\r\n", " ; Path=/\r\n"})
    EXPECT_FALSE(parser.addLine(line)) << line;
  ASSERT_TRUE(parser.addLine("\r\n"));
  const HTTPResponseHead head = parser.takeHead();
  ASSERT_EQ(head.headers.size(), 2u);
  EXPECT_EQ(head.headers.fields()[1], (HTTPHeaders::Field{"X-Joined", "one, two three"}));
  EXPECT_EQ(head.headers.get("set-cookie").value_or(""), "a=1, b=2, c=3 ; Path=/");
  EXPECT_EQ(head.setCookies, (std::vector<std::string>{"a=1", "b=2", "c=3 ; Path=/"}));
  // Lines after the head (a trailer, a stray folded line) touch nothing, and the next head starts empty.
  for (const char* line : {"X-Trailer: end\r\n", " more\r\n", "\r\n", "HTTP/1.1 304 Not Modified\r\n"})
    EXPECT_FALSE(parser.addLine(line)) << line;
  ASSERT_TRUE(parser.addLine("\r\n"));
  EXPECT_EQ(parser.head().statusCode, 304);
  EXPECT_TRUE(parser.head().headers.empty());
  EXPECT_TRUE(parser.head().setCookies.empty());
}

TEST(ResponseHeads, LengthsAreDecimalAndKeepAliveAndContentTypeAreRead) {
  EXPECT_EQ(parseContentLength("010"), 10u);
  EXPECT_FALSE(parseContentLength("0x10"));
  EXPECT_FALSE(parseContentLength("99999999999999999999999"));
  const auto keep = parseKeepAlive("timeout=5, max=100");
  EXPECT_EQ(keep.timeout, 5);
  EXPECT_EQ(keep.max, 100);
  const auto type = ASIHTTPRequest::parseMimeTypeAndResponseEncoding("text/html; charset=UTF-8");
  EXPECT_EQ(type.mimeType, "text/html");
  EXPECT_EQ(type.encoding, "UTF-8");
  EXPECT_FALSE(ASIHTTPRequest::parseMimeTypeAndResponseEncoding("text/html; charset=klingon").encoding);
  EXPECT_EQ(ASIHTTPRequest::parseMimeTypeAndResponseEncoding(" text/plain ").mimeType, "text/plain");
}

TEST(ChunkedBodies, EverySplitDecodesAlikeWithExtensionsAndATrailerAndLeavesWhatFollows) {
  const std::string body = "6;name=\"v\"\r\nfirst \r\nA \r\nsecond, th\r\n3\nird\n0\r\nX-Trailer: end\r\n\r\n";
  for (std::size_t split = 0; split <= body.size(); ++split) {
    HTTPChunkedBody reader(1024);
    std::string input = body.substr(0, split), data;
    const auto first = reader.read(input, data);
    EXPECT_EQ(first, split == body.size() ? HTTPChunkedBody::Status::Complete : HTTPChunkedBody::Status::NeedMore)
        << split;
    input += body.substr(split) + "HTTP/1.1 200";
    EXPECT_EQ(reader.read(input, data), HTTPChunkedBody::Status::Complete) << split;
    EXPECT_EQ(data, "first second, third") << split;
    EXPECT_EQ(input, "HTTP/1.1 200") << split;  // the next message is not taken
  }
}

TEST(ChunkedBodies, MalformedFramingAndBodiesPastTheBoundFailAndStaySo) {
  using Status = HTTPChunkedBody::Status;
  const std::pair<std::string, Status> cases[] = {
      {"x\r\n", Status::Malformed},                         // no size
      {"5 z\r\n", Status::Malformed},                       // text after the size
      {"5\r\nabcdeXY\r\n", Status::Malformed},              // no line end after the data
      {"21\r\n", Status::TooLarge},                         // a chunk larger than the bound (32)
      {"ffffffffffffffffffffff\r\n", Status::TooLarge},     // a size past 64 bits
      {std::string(40, '0'), Status::TooLarge},             // a size line that does not end
      {"0\r\n" + std::string(40, 'T'), Status::TooLarge},  // a trailer that does not end
      {"10\r\n0123456789abcdef\r\n10\r\n", Status::NeedMore},  // within the bound so far
      {"10\r\n0123456789abcdef\r\n10\r\n0123456789", Status::TooLarge},
  };
  for (const auto& [wire, expected] : cases) {
    HTTPChunkedBody reader(32);
    std::string input = wire, data;
    EXPECT_EQ(reader.read(input, data), expected) << wire;
    if (expected == Status::NeedMore) continue;
    input = "0\r\n\r\n";
    EXPECT_EQ(reader.read(input, data), expected) << wire;
    EXPECT_EQ(input, "0\r\n\r\n") << wire;
  }
}

TEST(HTTPDates, RFC1123WithOrWithoutDayAndSecondsParsesAndISODoesNot) {
  const auto full = dateFromRFC1123String("Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_TRUE(full);
  EXPECT_EQ(WallClock::to_time_t(*full), 784111777);
  const auto shortForm = dateFromRFC1123String("06 Nov 1994 08:49 GMT");
  ASSERT_TRUE(shortForm);
  EXPECT_EQ(WallClock::to_time_t(*shortForm), 784111740);
  EXPECT_FALSE(dateFromRFC1123String("1994-11-06T08:49:37Z"));
  // Beyond what the clock holds: saturated, not overflowed.
  EXPECT_EQ(dateFromRFC1123String("Fri, 31 Dec 9999 23:59:59 GMT"), WallClock::time_point::max());
  EXPECT_EQ(dateFromRFC1123String("Mon, 01 Jan 1000 00:00:00 GMT"), WallClock::time_point::min());
  EXPECT_EQ(base64forData("a"), "YQ==");
  EXPECT_EQ(base64forData(""), "");
}

TEST(Cookies, DomainPathAndSecureDecideWhereACookieGoes) {
  const URL site = URL::URLWithString("http://www.example.com/shop/cart");
  const auto cookies = HTTPCookie::cookiesWithSetCookieValues(
      {"plain=1", "wide=2; Domain=example.com; Path=/", "other=3; Domain=elsewhere.org", "safe=4; Secure"}, site);
  ASSERT_EQ(cookies.size(), 3u);  // another domain's cookie is dropped
  HTTPCookieStorage store;
  store.setCookies(cookies);
  auto names = [&](const char* url) {
    std::string out;
    for (const auto& c : store.cookiesForURL(URL::URLWithString(url))) out += c.name + " ";
    return out;
  };
  EXPECT_EQ(names("http://www.example.com/shop/item"), "plain wide ");
  EXPECT_EQ(names("http://api.example.com/"), "wide ");
  EXPECT_EQ(names("https://www.example.com/shop/x"), "plain safe wide ");
  store.setCookies(HTTPCookie::cookiesWithSetCookieValues({"wide=gone; Domain=example.com; Path=/; Max-Age=0"}, site));
  EXPECT_EQ(names("http://api.example.com/"), "");
}

TEST(Cookies, APublicSuffixTakesNoCookieButFromTheHostThatIsIt) {
  // The root's dot at the end of a host or a domain names the same domain.
  for (const auto& [value, from] : {std::pair{"a=1; Domain=co.uk", "http://attacker.co.uk/"},
                                    std::pair{"a=1; Domain=.CO.UK", "http://www.attacker.co.uk/"},
                                    std::pair{"a=1; Domain=com", "http://attacker.com/"},
                                    std::pair{"a=1; Domain=co.uk.", "http://evil.co.uk./"},
                                    std::pair{"a=1; Domain=co.uk", "http://evil.co.uk./"},
                                    std::pair{"a=1; Domain=co.uk.", "http://evil.co.uk/"},
                                    std::pair{"a=1; Domain=..", "http://evil.co.uk./"}}) {
    EXPECT_TRUE(HTTPCookie::cookiesWithSetCookieValues({value}, URL::URLWithString(from)).empty()) << value << " " << from;
  }
  // An empty domain leaves the cookie its host's own.
  const auto bare = HTTPCookie::cookiesWithSetCookieValues({"a=1; Domain=."}, URL::URLWithString("http://evil.com./"));
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_TRUE(bare[0].matches(URL::URLWithString("http://evil.com/")));
  EXPECT_FALSE(bare[0].matches(URL::URLWithString("http://victim.com./")));
  const auto dotted =
      HTTPCookie::cookiesWithSetCookieValues({"a=1; Domain=bank.co.uk."}, URL::URLWithString("http://www.bank.co.uk./"));
  ASSERT_EQ(dotted.size(), 1u);
  EXPECT_EQ(dotted[0].domain, ".bank.co.uk");
  EXPECT_TRUE(dotted[0].matches(URL::URLWithString("http://api.bank.co.uk./")));
  EXPECT_FALSE(dotted[0].matches(URL::URLWithString("http://victim.co.uk./")));
  const auto bank = HTTPCookie::cookiesWithSetCookieValues({"a=1; Domain=bank.co.uk"}, URL::URLWithString("http://www.bank.co.uk/"));
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(bank[0].domain, ".bank.co.uk");
  // The suffix's own host keeps its cookie to itself.
  const auto own = HTTPCookie::cookiesWithSetCookieValues({"a=1; Domain=co.uk"}, URL::URLWithString("http://co.uk/"));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(own[0].matches(URL::URLWithString("http://co.uk/")));
  EXPECT_FALSE(own[0].matches(URL::URLWithString("http://bank.co.uk/")));
}

TEST(URLs, RelativeLocationsResolveAndTextThatIsNoURLIsEmpty) {
  const URL base = URL::URLWithString("http://h:8080/a/b?q=1");
  EXPECT_EQ(URL::URLWithString("c", base).absoluteString(), "http://h:8080/a/c");
  EXPECT_EQ(URL::URLWithString("/x", base).absoluteString(), "http://h:8080/x");
  EXPECT_EQ(URL::URLWithString("https://other/", base).host(), "other");
  EXPECT_TRUE(URL::URLWithString("http://h/with space").empty());
  EXPECT_TRUE(URL::URLWithString("no-scheme/path").empty());
  const URL creds = URL::URLWithString("http://us%40er:p%3Ass@h/");
  EXPECT_EQ(creds.user(), "us@er");
  EXPECT_EQ(creds.password(), "p:ss");
  EXPECT_EQ(creds.transportString(), "http://h/");
}

TEST(Challenges, NTLMIsPreferredToDigestToBasicAndOnlyNegotiateGivesNoObject) {
  HTTPHeaders both;
  both.set("WWW-Authenticate", "Basic realm=\"b\", Digest realm=\"d\", nonce=\"n\", qop=\"auth\"");
  auto auth = HTTPAuthentication::fromResponse(both, false);
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->method(), "Digest");
  EXPECT_EQ(auth->realm(), "d");
  EXPECT_TRUE(auth->canAnswerBeforeChallenge());

  HTTPHeaders ntlm;
  ntlm.set("Proxy-Authenticate", "Negotiate, NTLM, Basic realm=\"b\"");
  auto windows = HTTPAuthentication::fromResponse(ntlm, true);
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->method(), "NTLM");
  EXPECT_FALSE(windows->realm());
  EXPECT_TRUE(windows->requiresAccountDomain());
  EXPECT_FALSE(windows->canAnswerBeforeChallenge());

  HTTPHeaders negotiate;
  negotiate.set("WWW-Authenticate", "Negotiate");
  EXPECT_FALSE(HTTPAuthentication::fromResponse(negotiate, false));

  // A scheme's single token ends at a comma or the end; parameters are not tokens.
  const auto parsed = parseChallenges("NTLM TlRMTVNTUAACAAAA/+8=, Negotiate abc==, Basic realm=x, Digest nonce=\"a=b\"");
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed[0].token68, "TlRMTVNTUAACAAAA/+8=");
  EXPECT_EQ(parsed[1].token68, "abc==");
  EXPECT_FALSE(parsed[2].token68);
  EXPECT_EQ(parsed[2].parameter("realm"), "x");
  EXPECT_EQ(parsed[3].parameter("nonce"), "a=b");
}

std::optional<std::string> fakeEnvironment(const char* name) {
  const std::string n = name;
  if (n == "http_proxy") return std::string("http://proxy.local:3128");
  if (n == "https_proxy") return std::string("socks5://socks.local");
  if (n == "no_proxy") return std::string("internal.example, .corp:8080");
  return std::nullopt;
}
std::optional<std::string> emptyBracketsEnvironment(const char* name) {
  const std::string n = name;
  if (n == "http_proxy") return std::string("http://proxy.local:3128");
  if (n == "no_proxy") return std::string("[], .");
  return std::nullopt;
}
std::optional<std::string> brokenEnvironment(const char* name) {
  if (std::string(name) == "http_proxy") return std::string("://");
  return std::nullopt;
}

TEST(ProxySettings, TheEnvironmentChoosesBySchemeAndNoProxyBypasses) {
  auto http = environmentProxiesForURL(URL::URLWithString("http://x.org/"), &fakeEnvironment);
  ASSERT_TRUE(http && http->size() == 1);
  EXPECT_EQ((*http)[0].host, "proxy.local");
  EXPECT_EQ((*http)[0].port, 3128);
  auto https = environmentProxiesForURL(URL::URLWithString("https://x.org/"), &fakeEnvironment);
  EXPECT_EQ((*https)[0].type, kProxyTypeSOCKS);
  EXPECT_EQ((*https)[0].port, 1080);
  EXPECT_TRUE(environmentProxiesForURL(URL::URLWithString("http://a.internal.example/"), &fakeEnvironment)->empty());
  EXPECT_TRUE(environmentProxiesForURL(URL::URLWithString("http://b.corp:8080/"), &fakeEnvironment)->empty());
  EXPECT_FALSE(environmentProxiesForURL(URL::URLWithString("http://b.corp:9090/"), &fakeEnvironment)->empty());
  EXPECT_FALSE(environmentProxiesForURL(URL::URLWithString("http://x.org/"), &brokenEnvironment));
  // Entries that name no host bypass nothing.
  EXPECT_EQ(environmentProxiesForURL(URL::URLWithString("http://x.org./"), &emptyBracketsEnvironment)->size(), 1u);
}

// A time no script that answers comes near, even on a loaded machine with a sanitized build: its
// time runs from before its engine is made and the helpers are read. Only what the script does
// stops it.
constexpr auto kAmple = 30s;

TEST(ProxyScripts, HelpersWorkAndARunawayScriptIsStopped) {
  const URL url = URL::URLWithString("http://www.example.com/page");
  const std::string script = R"JS(
    function FindProxyForURL(url, host) {
      if (isPlainHostName(host)) return "DIRECT";
      if (dnsDomainIs(host, ".example.com") && shExpMatch(url, "*page*") && isInNet("10.1.2.3", "10.0.0.0", "255.0.0.0"))
        return "PROXY p.example:8080; DIRECT";
      return "DIRECT";
    })JS";
  const auto answer = evaluatePACScript(script, url, {kAmple});
  ASSERT_TRUE(answer);
  const auto entries = parsePACResult(*answer);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].host, "p.example");
  EXPECT_EQ(entries[0].port, 8080);
  EXPECT_TRUE(entries[1].host.empty());

  // What stopped each: its time; nothing (it did not load).
  PACScriptStop stop = PACScriptStop::None;
  EXPECT_FALSE(evaluatePACScript("function FindProxyForURL(u, h) { while (true) {} }", url, {200ms}, {}, &stop));
  EXPECT_EQ(stop, PACScriptStop::Time);
  EXPECT_FALSE(evaluatePACScript("this is not javascript", url, {kAmple}, {}, &stop));
  EXPECT_EQ(stop, PACScriptStop::None);
}

TEST(ProxyScripts, NameLookupsEndWithTheScriptsTimeAndTheURLCarriesNoCredentials) {
  const URL url = URL::URLWithString("http://user:secret@www.example.com/page?q=1");
  EXPECT_EQ(evaluatePACScript("function FindProxyForURL(url, host) { return url; }", url, {kAmple}),
            "http://www.example.com/page?q=1");

  auto quick = [](const std::string& host) { return std::optional<std::string>(host == "www.example.com" ? "10.1.2.3" : ""); };
  EXPECT_EQ(evaluatePACScript("function FindProxyForURL(u, h) { return isResolvable(h) ? 'PROXY ' + dnsResolve(h) + ':8080' : 'DIRECT'; }",
                              url, {kAmple}, quick),
            "PROXY 10.1.2.3:8080");

  // A lookup that hangs until the test lets it go (or half a minute): the script gets no answer once
  // its time is up, and ends while the lookup still hangs. (The time leaves a loaded machine room to
  // reach the lookup.)
  struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::promise<void> asked, left;
  };
  auto gate = std::make_shared<Gate>();
  auto asked = gate->asked.get_future();
  auto left = gate->left.get_future();
  auto hanging = [gate](const std::string&) {
    gate->asked.set_value();
    gate->opened.wait_for(30s);
    gate->left.set_value();
    return std::optional<std::string>("10.9.9.9");
  };
  const auto answer = evaluatePACScript(
      "function FindProxyForURL(u, h) { return dnsResolve(h) === null ? 'DIRECT' : 'PROXY late:1'; }", url, {1000ms},
      hanging);
  const bool hung = left.wait_for(0s) == std::future_status::timeout;
  gate->open.set_value();
  ASSERT_EQ(asked.wait_for(10s), std::future_status::ready) << "the script's time was up before its lookup";
  EXPECT_TRUE(hung) << "the script waited for its lookup";
  EXPECT_NE(answer.value_or("stopped"), "PROXY late:1");
  left.wait();
}

}  // namespace
}  // namespace td
