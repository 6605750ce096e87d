/*
 * Gives six exported hooks empty bodies, so calling one changes nothing.
 */
#include "psm/spdum3.h"

void spdms3_c() {}
void spdua3_c() {}
void spdum3_c() {}
void spdum2_c() {}
void spdus3_c() {}
void spdut3_c() {}
