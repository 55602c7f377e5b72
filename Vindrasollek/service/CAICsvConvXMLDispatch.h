#pragma once

#include "service/CAICsvConvXML.h"

// Late binding of CAICsvConvXML: the names, DISPIDs and parameters of its ten methods, and the
// IDispatch calls over them as the standard dispatch implementation answers them. Invoke binds
// the DISPPARAMS (positional arguments in reverse order, named arguments by parameter position)
// to the method's parameters, coerces each to its type (text to BSTR, an interface to
// IBindStatusCallback, a by-reference BSTR or VARIANT for an [out] text), calls the method
// through the interface and puts GetError's text into the result VARIANT. A failing HRESULT of
// the method comes back as DISP_E_EXCEPTION with the HRESULT in the EXCEPINFO's scode.
class CAICsvConvXMLDispatch {
public:
    // Method names (and, after the first, names of its parameters) to DISPIDs; names compare
    // without regard to case. Parameters get their position (0 for the first) as DISPID.
    static HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, DISPID* dispIds);

    static HRESULT Invoke(CAICsvConvXML& target, DISPID dispId, REFIID riid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                          UINT* argError);
};
