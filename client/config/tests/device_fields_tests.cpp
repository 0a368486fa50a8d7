// The device page's text rules: e-mail addresses, typed addresses and version texts.
#include <config/device_fields.h>

#include <gtest/gtest.h>
#include <shell/device_types.h>

#include <set>

namespace {

using namespace client::config;

TEST(DeviceFields, EmailAddresses) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"a.b@example.com", true},     {"first_last-1@mail.example.org", true},
      {"ab@ex-ample.com", false},    {"ab@ex_ample.com", false},
      {"@example.com", false},       {"ab@", false},
      {"ab@example", false},         {"ab@.example.com", false},
      {"ab@example.", false},        {"ab@ex@ample.com", false},
      {"a b@example.com", false},    {"\xE9\x82\xAE@example.com", false},
      {"", false},                   {"ab@e.c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(c.text), c.valid) << c.text;
}

TEST(DeviceFields, TypedAddressesAndVersions) {
  const struct {
    const char* typed;
    const char* kept;  // null: refused
  } cases[] = {{" 10.0.0.1 ", "10.0.0.1"}, {"", ""},           {"255.255.255.255", "255.255.255.255"},
               {"10.0.0.256", nullptr},    {"10.0.0", nullptr}, {"10..0.1", nullptr},
               {"1.2.3.4.5", nullptr},     {"0010.1.1.1", nullptr}, {"a.b.c.d", nullptr}};
  for (const auto& c : cases) {
    const auto got = AddressText(c.typed);
    EXPECT_EQ(got.has_value(), c.kept != nullptr) << c.typed;
    if (got && c.kept) EXPECT_EQ(*got, c.kept);
  }
  EXPECT_EQ(SoftwareVersionText(2u << 16 | 1, 10u << 16 | 12 << 8 | 31), "V2.1 build 101231");
  EXPECT_EQ(SoftwareVersionText(2u << 24 | 1u << 16 | 3, 10u << 16 | 12 << 8 | 31), "V2.1.3 build 101231");
  const uint8_t mac[6] = {0, 0x40, 0x30, 0xab, 0x0c, 0xff};
  EXPECT_EQ(MacText(mac), "00:40:30:ab:0c:ff");
  EXPECT_EQ(DeviceFamilies().size(), 62u);
}

// The remote device page's list and 设备属性's list name each type alike: a recorder of type 3
// and an encoder of type 30 read the same in both. The device page keeps its own order.
TEST(DeviceFields, TypeNamesAreTheSharedTable) {
  const auto families = DeviceFamilies();
  const auto names = client::DeviceTypeNames();
  ASSERT_EQ(families.size(), names.size());
  std::set<int> codes;
  for (const auto& f : families) {
    ASSERT_NE(client::DeviceTypeNameOf(f.code), nullptr) << int(f.code);
    EXPECT_STREQ(f.name, client::DeviceTypeNameOf(f.code)) << int(f.code);
    codes.insert(f.code);
  }
  EXPECT_EQ(codes.size(), 62u);
  EXPECT_STREQ(client::DeviceTypeNameOf(3), "录像机(3)");
  EXPECT_STREQ(client::DeviceTypeNameOf(30), "编码器(30)");
  EXPECT_EQ(client::DeviceTypeNameOf(28), nullptr);
  EXPECT_EQ(families[34].code, 63);  // 63 before 62, 110 after 66
  EXPECT_EQ(families[38].code, 110);
}

}  // namespace
