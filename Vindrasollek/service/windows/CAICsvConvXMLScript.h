#pragma once

// The scripting companion of CAICsvConvXML (Windows only): the same long operations without a
// callback, for hosts that cannot implement IBindStatusCallback (VBScript, VBA, JScript). The
// operation runs on the component's worker thread as before; the script polls or waits for its
// end and then reads the outcome, the findings and the documents. Script hosts bind late
// through IDispatch, which the type library drives; the methods are in vtable order and the
// comment before each gives its DISPID.

#include "service/CAICsvConvXML.h"

// {499127B2-EA74-47EA-9900-BFD12D117542}
inline constexpr IID IID_CAICsvConvXMLScript = {
    0x499127B2, 0xEA74, 0x47EA, {0x99, 0x00, 0xBF, 0xD1, 0x2D, 0x11, 0x75, 0x42}};

// {6ADEA506-D5DB-4892-B535-3FCA4D5BC23D}: the class that implements the interface.
inline constexpr CLSID CLSID_CACCsvConvXMLScript = {
    0x6ADEA506, 0xD5DB, 0x4892, {0xB5, 0x35, 0x3F, 0xCA, 0x4D, 0x5B, 0xC2, 0x3D}};

inline constexpr const char16_t* kScriptProgID = u"qel.CACCsvConvXMLScript.1";
inline constexpr const char16_t* kScriptVersionIndependentProgID = u"qel.CACCsvConvXMLScript";
inline constexpr const char16_t* kScriptClassDescription = u"CACCsvConvXMLScript Class";

// A document kind names the pair of operations: u"specific-account" (the statutory-type
// operations) or u"certificate-of-balance". An operation starts only when none is running
// (E_ILLEGAL_METHOD_CALL otherwise); once started, the outcome of a start that failed at once
// is read like any other (Done, Result, ErrorText).
struct CAICsvConvXMLScript : IDispatch {
    // DISPID 1: checks a CSV file.
    virtual HRESULT STDMETHODCALLTYPE Check(BSTR bstrKind, BSTR bstrCsvFilePath, BSTR bstrType,
                                            BSTR bstrVersion, BSTR bstrPropertyFolderPath) = 0;
    // DISPID 2: converts a CSV file into XML files in a folder (and documents to read).
    virtual HRESULT STDMETHODCALLTYPE Convert(BSTR bstrKind, BSTR bstrCsvFilePath, BSTR bstrType,
                                              BSTR bstrVersion, BSTR bstrPropertyFolderPath,
                                              BSTR bstrSoftNM, BSTR bstrSakuseiNM,
                                              BSTR bstrOutputFolderPath) = 0;
    // DISPID 3: converts CSV lines held in memory (a text or an array of texts).
    virtual HRESULT STDMETHODCALLTYPE ConvertData(BSTR bstrKind, VARIANT vCSVData, BSTR bstrType,
                                                  BSTR bstrVersion, BSTR bstrPropertyFolderPath,
                                                  BSTR bstrSoftNM, BSTR bstrSakuseiNM) = 0;
    // DISPID 4: waits up to the given milliseconds (a negative number: without limit) for the
    // operation's end; VARIANT_TRUE when it has ended (or none was started).
    virtual HRESULT STDMETHODCALLTYPE Wait(LONG timeoutMilliseconds, VARIANT_BOOL* done) = 0;
    // DISPID 5: asks the running operation to stop (its outcome is then success, without
    // documents); nothing when none runs.
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    // DISPID 6: reads the next document of the last conversion into DocumentCsv and
    // DocumentXml (the first after each operation); VARIANT_FALSE when none is left.
    virtual HRESULT STDMETHODCALLTYPE NextDocument(VARIANT_BOOL* found) = 0;
    // DISPID 7 (property): VARIANT_TRUE once the operation has ended.
    virtual HRESULT STDMETHODCALLTYPE get_Done(VARIANT_BOOL* done) = 0;
    // DISPID 8 (property): the operation's outcome: 0 success, 1 success with warnings, else
    // the failure's HRESULT.
    virtual HRESULT STDMETHODCALLTYPE get_Result(LONG* result) = 0;
    // DISPID 9 (property): the findings ("row-column-code" items, as GetError gives them); empty
    // while an operation runs.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorText(BSTR* text) = 0;
    // DISPID 10 and 11 (properties): records done and records in all, as the operation reports
    // its progress.
    virtual HRESULT STDMETHODCALLTYPE get_Progress(LONG* records) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProgressMax(LONG* records) = 0;
    // DISPID 12 and 13 (properties): the document NextDocument read last (CSV lines, XML text).
    virtual HRESULT STDMETHODCALLTYPE get_DocumentCsv(BSTR* csv) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentXml(BSTR* xml) = 0;

protected:
    ~CAICsvConvXMLScript() = default;
};
