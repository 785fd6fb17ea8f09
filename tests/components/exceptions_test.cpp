// ECTLibException: numbered texts in every written form, and plain texts.
#include <gtest/gtest.h>

#include "CTLibExceptions.h"

namespace {

struct MessageCase {
  const char* given;
  const char* message;
};

TEST(ECTLibException, NumberedAndPlainTexts) {
  const MessageCase cases[] = {
      {"3", "ct_callback Failed for CS_SERVERMSG_CB"},
      {"0", "ctx_alloc Failed"},
      {"24", "cs_locale Failed"},
      {"  7", "Invalid TimeOut value"},          // leading blanks
      {"+1", "ct_init Failed"},                  // a sign
      {"-0", "ctx_alloc Failed"},
      {"$17", "ct_send Failed"},                 // hexadecimal: 0x17 is 23
      {"x0A", "ct_con_props CS_BULK_LOGIN Failed"},
      {"X8", "ct_con_alloc Failed"},
      {"0x16", "ct_command Failed"},
      {"0X18", "cs_locale Failed"},
      {"25", "25"},                              // outside the table
      {"-1", "-1"},
      {"3 ", "3 "},                              // something after the digits
      {"3a", "3a"},
      {"$", "$"},                                // a prefix without digits
      {"0x", "0x"},
      {"99999999999999999999", "99999999999999999999"},
      {"Could not login to Server", "Could not login to Server"},
      {"", ""},
  };
  for (const auto& c : cases) {
    ECTLibException e(c.given);
    EXPECT_EQ(e.Message(), c.message) << "given: '" << c.given << "'";
  }
}

TEST(ECTLibException, IsAPlatformException) {
  try {
    throw ECTLibException("1");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ct_init Failed");
  }
}

}  // namespace
