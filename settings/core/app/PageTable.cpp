/*
 * Turns a page kind into a newly allocated page, which the caller has to own or hand to a parent.
 * Kinds without a page give null, so the result must be checked before use.
 */
#include "PageTable.h"

#include "BackupSchedulePage.h"
#include "CameraPage.h"
#include "GeneralPage.h"
#include "RecordDiskPage.h"
#include "SensorPage.h"
#include "TextCapturePage.h"
#include "UserPage.h"

CSettingPage* CreatePageOfKind(int kind, bool allowTextCapture)
{
    switch (kind) {
    case PAGE_KIND_RECORD_DISK: return new CRecordDiskPage;
    case PAGE_KIND_GENERAL: return new CGeneralPage;
    case PAGE_KIND_CAMERA: return new CCameraPage;
    case PAGE_KIND_SENSOR: return new CSensorPage;
    case PAGE_KIND_BACKUP_SCHEDULE: return new CBackupSchedulePage;
    case PAGE_KIND_USERS: return new CUserPage;
    // A refused text-capture page looks to the caller just like an unknown kind.
    case PAGE_KIND_TEXT_CAPTURE: return allowTextCapture ? new CTextCapturePage : nullptr;
    default: return nullptr;
    }
}
