/*
 * Test data for a layering check: a source in the low folder that includes a header from the high
 * folder.
 */
#include "high/Request.h"
#include "low/Reader.h"

void Read() {}
