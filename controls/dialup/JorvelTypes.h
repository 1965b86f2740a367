/*
 * Gives access to the static descriptions of the dial-up library and its classes.
 */
#pragma once

#include "TypeInfo.h"

namespace jorvel {

const win::tagTYPELIBDESCLITE& JorvelLibrary();
const win::tagCOCLASSDESCLITE& JorvelClass();
const win::tagCOCLASSDESCLITE& JorvelPropPageClass();

} // namespace jorvel
