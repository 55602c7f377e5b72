/*
 * Test data for a layering check: a header in the high folder that includes one from the low
 * folder.
 */
#pragma once

#include "low/Reader.h"

struct Request {};
