// The shared object's four exports.

#include "AxServer.h"
#include "OstrelCalc.h"
#include "ZandrikTypes.h"

namespace {

const win::tagSERVERCLASSLITE kServerClasses[] = {{&zandrik::OstrelCalcClass(), &zandrik::CreateOstrelCalc}};
// The last value is the number of rows in kServerClasses, so the two must change together.
const win::tagSERVERDESCLITE kServer{&zandrik::ZandrikLibrary(), kServerClasses, 1};

} // namespace

AX_SERVER_EXPORTS(kServer)
