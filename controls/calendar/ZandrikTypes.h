/*
 * Gives access to the calendar control's static library and class descriptions.
 */
#pragma once

#include "TypeInfo.h"

namespace zandrik {

const win::tagTYPELIBDESCLITE& ZandrikLibrary();
const win::tagCOCLASSDESCLITE& OstrelCalcClass();

} // namespace zandrik
