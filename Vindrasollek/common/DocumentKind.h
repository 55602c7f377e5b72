#pragma once

#include <cstdint>

// The two document kinds the component serves. Classes whose names end in Cob serve
// CertificateOfBalance.
enum DocumentKind : int32_t {
    SpecificAccount = 0,       // annual report of a specific securities account, code "385"
    CertificateOfBalance = 1,  // year-end balance certificate of a housing loan, code "001"
};
