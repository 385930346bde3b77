// The public address from the three IP-echo services, asked in turn, against loopback fakes.

#include <gtest/gtest.h>

#include "ipc/encode.h"
#include "modules/vpn/http_get.h"
#include "modules/vpn/public_ip.h"
#include "vpn_fixture.h"

namespace hx::test {
namespace {

using ipc::Json;
using std::chrono::milliseconds;

// Asks for the public address while loopback fakes play the three services, then checks the answer
// and often which fakes were asked. The services are tried in order until a reply yields an
// address; a reply that is late, redirected, too long or without an address passes the turn on,
// and the command fails when none is left. The fixture points the three settings at the fakes, so
// a test loads its answers or changes the settings before the call. Two tables check the reply
// reader and the address filter directly, without any request.
TEST_F(VpnCommands, TheFirstServiceThatAnswersAnAddressGivesIt) {
  public_ip_is("203.0.113.7");
  EXPECT_EQ(success("get_ip_info").dump(),
            R"({"ip":"203.0.113.7","city":null,"country":null,"isp":null,"is_vpn":false})");
  // The fake was loaded for / and still answers /?format=json, while its record keeps the query as
  // it was sent.
  EXPECT_EQ(services_[0].requests(), std::vector<std::string>{"/?format=json"});
  EXPECT_TRUE(services_[1].requests().empty()) << "the others are not asked";
  EXPECT_TRUE(services_[2].requests().empty());
}

TEST_F(VpnCommands, AHungServiceIsLeftAfterFiveSecondsForTheNext) {
  // The delayed reply carries a different address, so waiting for it would show in the answer as
  // well as in the time. The bound of 25 seconds below lies between the limit of 5 and this delay
  // of 30.
  services_[0].answer(
      "/", {R"({"ip":"198.51.100.1"})", "application/json", 200, std::chrono::seconds(30)});
  // This service names the provider org, which the answer passes on as isp.
  services_[1].answer("/json", {R"({"ip":"203.0.113.7","city":"Amsterdam","country":"NL",)"
                                R"("org":"AS64500 Example Net"})"});
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(success("get_ip_info").dump(),
            R"({"ip":"203.0.113.7","city":"Amsterdam","country":"NL",)"
            R"("isp":"AS64500 Example Net","is_vpn":false})");
  // A hang detector, not a timing assertion: the first exchange was given up, not awaited.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(25));
  EXPECT_EQ(services_[1].requests(), std::vector<std::string>{"/json"});
}

// The address comes from ip, or from query when ip is absent; an ip of the wrong type fails the
// reply even with a good query beside it. In the same way org hides isp as soon as it is present,
// so a null org gives a null isp. Other fields that are not strings become null without failing
// the reply. Strings are passed on unchanged, and text after the closing brace makes the whole
// reply unusable.
TEST(PublicIpReply, TakesTheAddressAndWhatIsAStringBesideIt) {
  const struct {
    const char* reply;
    const char* info;  // nullptr: the service counts as failed
  } cases[] = {
      {R"({"ip":"203.0.113.7"})",
       R"({"ip":"203.0.113.7","city":null,"country":null,"isp":null,"is_vpn":false})"},
      {R"({"query":"203.0.113.8","isp":"Example ISP","city":"Berlin","country":"Germany"})",
       R"({"ip":"203.0.113.8","city":"Berlin","country":"Germany","isp":"Example ISP",)"
       R"("is_vpn":false})"},
      {R"({"ip":"203.0.113.7","query":"203.0.113.8"})",
       R"({"ip":"203.0.113.7","city":null,"country":null,"isp":null,"is_vpn":false})"},
      {R"({"ip":"203.0.113.7","org":"Org","isp":"Isp"})",
       R"({"ip":"203.0.113.7","city":null,"country":null,"isp":"Org","is_vpn":false})"},
      {R"({"ip":"203.0.113.7","org":null,"isp":"Isp"})",
       R"({"ip":"203.0.113.7","city":null,"country":null,"isp":null,"is_vpn":false})"},
      {R"({"ip":"203.0.113.7","city":7,"country":["NL"],"isp":{}})",
       R"({"ip":"203.0.113.7","city":null,"country":null,"isp":null,"is_vpn":false})"},
      {R"({"ip":"<b>x</b>","city":"<img src=x onerror=alert(1)>"})",
       R"({"ip":"<b>x</b>","city":"<img src=x onerror=alert(1)>","country":null,"isp":null,)"
       R"("is_vpn":false})"},
      {R"({"ip":""})", nullptr},
      {R"({"ip":7,"query":"203.0.113.8"})", nullptr},
      {R"({"ip":null})", nullptr},
      {R"({"city":"Berlin"})", nullptr},
      {R"(["203.0.113.7"])", nullptr},
      {R"("203.0.113.7")", nullptr},
      {"203.0.113.7", nullptr},
      {"<html><body>502 Bad Gateway</body></html>", nullptr},
      {R"({"ip":"203.0.113.7"} trailing)", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    auto info = vpn::ip_info_from_reply(c.reply);
    if (!c.info) {
      EXPECT_FALSE(info.has_value());
      continue;
    }
    ASSERT_TRUE(info.has_value());
    // Comparing the text also fixes the order of the fields and the nulls that stand for absent
    // values.
    EXPECT_EQ(ipc::encode(*info).dump(), c.info);
  }
}

// The first reply is valid JSON with an empty address and the second is no JSON at all, so both
// failures lead to the third service. Its cc field is not used; the country comes from country.
TEST_F(VpnCommands, ServicesWithoutAUsableAddressAreSkipped) {
  services_[0].answer("/", {R"({"ip":""})"});
  services_[1].answer("/json", {"<html><body>502 Bad Gateway</body></html>", "text/html", 502});
  services_[2].answer("/", {R"({"ip":"203.0.113.9","country":"DE","cc":"DE"})"});
  EXPECT_EQ(success("get_ip_info").dump(),
            R"({"ip":"203.0.113.9","city":null,"country":"DE","isp":null,"is_vpn":false})");
  EXPECT_EQ(services_[2].requests(), std::vector<std::string>{"/"});
}

// The body alone decides: a 503 with a readable address is taken, and the next service is not
// needed.
TEST_F(VpnCommands, AnErrorStatusWithAnAddressStillCounts) {
  services_[0].answer("/", {R"({"ip":"203.0.113.7"})", "application/json", 503});
  EXPECT_EQ(success("get_ip_info")["ip"], "203.0.113.7");
}

TEST_F(VpnCommands, AllThreeDownFailsWithItsOneText) {
  point_services_at(closed_loopback_base(), closed_loopback_base(), closed_loopback_base());
  EXPECT_EQ(failure("get_ip_info"), "Failed to get public IP");
}

TEST_F(VpnCommands, RedirectsAreNotFollowedAndLongBodiesNotRead) {
  services_[0].answer(
      "/", {"", "text/plain", 302, milliseconds(0), services_[1].base() + "/redirected"});
  services_[1].answer("/redirected", {R"({"ip":"198.51.100.1"})"});
  services_[2].answer("/",
                      {R"({"ip":"203.0.113.9","pad":")" + std::string(70 * 1024, 'x') + R"("})"});
  EXPECT_EQ(failure("get_ip_info"), "Failed to get public IP");
  // The second service was asked once, as itself (404), not through the first one's redirect.
  EXPECT_EQ(services_[1].requests(), std::vector<std::string>{"/json"});
}

TEST_F(VpnCommands, ABodyInLatin1IsReadAsTheResponseDeclares) {
  services_[0].answer("/", {"{\"ip\":\"203.0.113.7\",\"city\":\"K\xf6ln\"}",
                            "application/json; charset=ISO-8859-1"});
  services_[1].answer("/json", {"{\"ip\":\"203.0.113.7\",\"city\":\"K\xc3\xb6ln\"}"});
  // The single byte F6 has become the UTF-8 pair C3 B6, following the declared charset.
  EXPECT_EQ(success("get_ip_info")["city"], "K\xc3\xb6ln");
  services_[0].answer("/", {"{\"ip\":\"203.0.113.7\",\"city\":\"K\xf6ln\"}"});
  // Without a charset F6 is not valid UTF-8 and turns into the replacement character EF BF BD; the
  // reply still counts.
  EXPECT_EQ(success("get_ip_info")["city"], "K\xef\xbf\xbdln") << "UTF-8 when none is declared";
}

TEST_F(VpnCommands, BlankSettingsFallBackAndUnsafeAddressesAreNotAsked) {
  // Blanks around the setting and its final slash are dropped before the path is added, so no
  // double slash arises.
  ASSERT_TRUE(core::set_setting("ip_lookup_service_1", "  " + services_[0].base() + "/ "));
  EXPECT_EQ(vpn::lookup_addresses()[0], services_[0].base() + "/?format=json");
  // A setting of blanks alone counts as unset and gives the built-in address.
  ASSERT_TRUE(core::set_setting("ip_lookup_service_2", " "));
  EXPECT_EQ(vpn::lookup_addresses()[1], "https://ipinfo.io/json");

  // Plain HTTP leaves this machine for no service; such an address counts as failed.
  public_ip_is("203.0.113.7");
  // The working fake now stands third, so it is reached only after the two refused addresses have
  // been passed over.
  point_services_at("http://203.0.113.50:9", "ftp://127.0.0.1/", services_[0].base());
  EXPECT_EQ(success("get_ip_info")["ip"], "203.0.113.7");
}

// HTTPS may go to any host, while plain HTTP needs localhost in any case, an address starting with
// 127. or [::1]. The host must be compared as a whole: 127.0.0.1.example.net begins like loopback
// but is a name elsewhere. Loopback written as an IPv4-mapped IPv6 address is refused as well.
TEST(ServiceAddresses, PlainHttpOnlyToThisMachine) {
  const struct {
    const char* url;
    bool permitted;
  } cases[] = {
      {"https://api.ipify.org/?format=json", true},
      {"https://203.0.113.7/json", true},
      {"http://127.0.0.1:8080/", true},
      {"http://127.9.9.9/json", true},
      {"http://localhost:1/", true},
      {"http://LOCALHOST:1/", true},
      {"http://[::1]:8080/", true},
      {"http://api.ipify.org/", false},
      {"http://10.0.0.1/", false},
      {"http://[::ffff:7f00:1]/", false},
      {"http://127.0.0.1.example.net/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vpn::is_permitted_service_url(c.url), c.permitted) << c.url;
  }
}

}  // namespace
}  // namespace hx::test
