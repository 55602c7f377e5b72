/*
 * Defines the record view's virtual destructor out of line; nothing more.
 */
#include "csv/CLCAccGeneric.h"

CLCAccGeneric::~CLCAccGeneric() = default;
