#include "stand_in_page.h"

#include "config_resource.h"

using namespace mfc;

// Each page stays where its template puts it inside the tab control.
#define STAND_IN_PAGE(id, text)                                              \
  MFC_DIALOG_TEMPLATE({id, "", 760, 520, Units::Pixels, kChildDialog, {     \
    {0, Kind::Static, text, 20, 40, 400, 20, 0},                            \
  }})

STAND_IN_PAGE(IDD_SUB_DLG_DEVICE_CFG, "设备参数配置");
STAND_IN_PAGE(IDD_SUB_DLG_SERIAL_CFG, "串口参数配置");
STAND_IN_PAGE(IDD_SUB_DLG_ALARM_CFG, "报警参数配置");
STAND_IN_PAGE(IDD_SUB_DLG_USER_CFG, "用户配置");
STAND_IN_PAGE(IDD_SUB_DLG_EXCEPTION_CFG, "异常信息");
STAND_IN_PAGE(IDD_SUB_DLG_ATM_INFO_CFG, "交易信息");
