// SEAM, to be replaced (referential_trigger_seam.h): stores nothing and answers 0.
#include "dictionary/executors/referential_trigger_seam.h"

namespace tavik::dictionary::executors {

void store_referential_action(std::int32_t* status, const ReferentialAction& /*action*/) { status[0] = 0; }

}  // namespace tavik::dictionary::executors
