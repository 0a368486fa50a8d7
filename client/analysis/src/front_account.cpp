/*
 * Copies a stream configuration's address, port, account and channel into a FrontAccount, reading
 * each text within its field's width.
 */
#include <analysis/front_account.h>

#include <analysis/field_text.h>

namespace client::analysis {

FrontAccount ReadFrontAccount(const MVNET_PU_STREAMCFG& s) {
  FrontAccount a;
  a.address = ReadFieldText(s.sDevIP, sizeof(s.sDevIP));
  a.port = s.wDevPort;
  a.user = ReadFieldText(s.sUserName, sizeof(s.sUserName));
  a.password = ReadFieldText(s.sPassword, sizeof(s.sPassword));
  a.channel = s.byChannel;
  return a;
}

}  // namespace client::analysis
