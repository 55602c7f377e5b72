' A script host drives the component through the scripting companion class, late bound by
' ProgID: checks and conversions of the shipped samples end to end, documents read back and fed
' to an in-memory conversion, progress, cancellation, and the calls the object refuses.
' Prints one line per step ("ok" or "FAILED") and quits with the number of failed steps.
'
'   cscript //nologo ScriptHost.vbs SAMPLES DEFINITIONS WORK LARGE_TEG204 EXPECTED_DETAIL \
'       TEXT_TEG204
'
' SAMPLES and DEFINITIONS are the shipped folders, WORK an empty folder for written files,
' LARGE_TEG204 a valid file of many records, EXPECTED_DETAIL the findings that the check of
' TEG203_errors.csv gives elsewhere, TEXT_TEG204 TEG204_valid.csv as UTF-16 text (no byte order
' mark), which a script reads whole whatever the system's code page.
Option Explicit

Const S_OK = 0
Const S_FALSE = 1
Const E_FAIL = &H80004005
Const E_INVALIDARG = &H80070057
Const E_ILLEGAL_METHOD_CALL = &H8000000E
Const E_POINTER = &H80004003
Const WAIT_LIMIT = 120000

Dim failures : failures = 0
Dim args : Set args = WScript.Arguments
Dim samples : samples = args(0)
Dim definitions : definitions = args(1)
Dim work : work = args(2)
Dim large : large = args(3)
Dim expectedDetail : expectedDetail = args(4)
Dim textTeg204 : textTeg204 = args(5)
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")

Sub Expect(condition, what)
    If condition Then
        WScript.Echo "ok - " & what
    Else
        WScript.Echo "FAILED - " & what
        failures = failures + 1
    End If
End Sub

Function Hex8(value)
    Hex8 = "0x" & Right("0000000" & Hex(value), 8)
End Function

' Runs to the end (or fails the step): the outcome, as Result gives it.
Function Finish(o, what)
    Expect o.Wait(WAIT_LIMIT), what & ": ends within the limit"
    Expect o.Done, what & ": Done after Wait"
    Finish = o.Result
End Function

Function CountDocuments(o)
    Dim count : count = 0
    Do While o.NextDocument()
        If Len(o.DocumentCsv) = 0 Or Left(o.DocumentXml, 5) <> "<?xml" Then
            Expect False, "document " & count & " is XML"
        End If
        count = count + 1
    Loop
    CountDocuments = count
End Function

' XML files in a folder (a conversion writes its result list beside them).
Function CountXmlFiles(folder)
    Dim file, count : count = 0
    For Each file In fso.GetFolder(folder).Files
        If LCase(fso.GetExtensionName(file.Name)) = "xml" Then count = count + 1
    Next
    CountXmlFiles = count
End Function

Dim o, result, count, folder, text

Set o = CreateObject("qel.CACCsvConvXMLScript")
Expect IsObject(o), "CreateObject by ProgID"
Expect o.Done And o.Wait(0), "nothing running before the first operation"

' A check that finds errors, and one that finds none.
o.Check "specific-account", samples & "\TEG203_errors.csv", "385", "1.0", definitions
result = Finish(o, "check TEG203_errors")
Expect result = E_FAIL, "check TEG203_errors fails: " & Hex8(result)
Expect o.ErrorText = expectedDetail, "check TEG203_errors findings: " & o.ErrorText
o.Check "certificate-of-balance", samples & "\TEG900_valid.csv", "001", "1.0", definitions
result = Finish(o, "check TEG900_valid")
Expect result = S_OK And o.ErrorText = "", "check TEG900_valid succeeds: " & Hex8(result)

' A conversion into a folder: its documents are read back and its files written.
folder = work & "\convert"
fso.CreateFolder folder
o.Convert "specific-account", samples & "\TEG204_valid.csv", "385", "1.0", definitions, _
    "Script host", "Scripter", folder
result = Finish(o, "convert TEG204_valid")
Expect result = S_OK, "convert TEG204_valid succeeds: " & Hex8(result)
count = CountDocuments(o)
Expect count > 0, "convert TEG204_valid gives documents: " & count
Expect CountXmlFiles(folder) = count, "one XML file per document: " & CountXmlFiles(folder)
Expect Not o.NextDocument(), "no document past the last"
Expect o.Progress = o.ProgressMax And o.ProgressMax > 0, _
    "progress reached its end: " & o.Progress & " of " & o.ProgressMax

' The same lines converted in memory give as many documents.
text = fso.OpenTextFile(textTeg204, 1, False, -1).ReadAll()
o.ConvertData "specific-account", text, "385", "1.0", definitions, "Script host", "Scripter"
result = Finish(o, "convert-data of TEG204_valid's text")
Expect result = S_OK, "convert-data succeeds: " & Hex8(result) & " " & o.ErrorText
Expect CountDocuments(o) = count, "convert-data gives as many documents"

' A certificate conversion that fails leaves no documents and reports its findings.
o.Convert "certificate-of-balance", samples & "\TEG900_errors.csv", "001", "1.0", definitions, _
    "Script host", "Scripter", folder
result = Finish(o, "convert TEG900_errors")
Expect result = E_FAIL And Len(o.ErrorText) > 0, "convert TEG900_errors fails with findings"
Expect Not o.NextDocument(), "a failed conversion leaves no documents"

' A start that fails at once is an outcome like any other (a folder that does not exist).
o.Check "specific-account", samples & "\TEG204_valid.csv", "385", "1.0", work & "\missing"
result = Finish(o, "check with a missing definitions folder")
Expect result <> S_OK And Len(o.ErrorText) > 0, "missing definitions folder fails: " & Hex8(result)

' While a long operation runs, another start and reading documents are refused; Cancel ends it
' as a success without documents.
folder = work & "\cancelled"
fso.CreateFolder folder
o.Convert "specific-account", large, "385", "1.0", definitions, "Script host", "Scripter", folder
Expect Not o.Wait(0) And Not o.Done, "a large conversion is still running"
On Error Resume Next
o.Check "specific-account", large, "385", "1.0", definitions
Expect Err.Number = E_ILLEGAL_METHOD_CALL, "a second start is refused: " & Hex8(Err.Number)
Err.Clear
o.NextDocument
Expect Err.Number = E_ILLEGAL_METHOD_CALL, "reading documents is refused: " & Hex8(Err.Number)
Err.Clear
On Error Goto 0
o.Cancel
result = Finish(o, "cancelled conversion")
Expect result = S_OK, "a cancelled conversion succeeds: " & Hex8(result)
Expect Not o.NextDocument(), "a cancelled conversion leaves no documents"
Expect fso.GetFolder(folder).Files.Count = 0, _
    "a cancelled conversion leaves no files: " & fso.GetFolder(folder).Files.Count

' Arguments the object refuses.
On Error Resume Next
o.Check "other-kind", samples & "\TEG204_valid.csv", "385", "1.0", definitions
Expect Err.Number = E_INVALIDARG, "an unknown kind is refused: " & Hex8(Err.Number)
Err.Clear
On Error Goto 0

' Released while an operation runs: the release cancels it and waits for its end.
o.Check "specific-account", large, "385", "1.0", definitions
Set o = Nothing
Expect True, "released while running"

' The interface with the callback, late bound: short methods work, and a script (which cannot
' be a callback) gets E_POINTER for Nothing.
Dim direct : Set direct = CreateObject("qel.CACCsvConvXML")
Expect direct.GetError() = "", "qel.CACCsvConvXML: GetError"
On Error Resume Next
direct.CsvCheckToSpecificAccount samples & "\TEG204_valid.csv", "385", "1.0", definitions, Nothing
Expect Err.Number = E_POINTER, "qel.CACCsvConvXML without a callback: " & Hex8(Err.Number)
Err.Clear
On Error Goto 0

If failures = 0 Then
    WScript.Echo "script host: all passed"
Else
    WScript.Echo "script host: " & failures & " failed"
End If
WScript.Quit failures
