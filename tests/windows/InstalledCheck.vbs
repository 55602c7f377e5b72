' After the installer package has run: a script creates both classes by ProgID and checks a
' valid sample against the installed definitions. Prints one line per step and quits with the
' number of failed steps; the last line is "installed: all passed" only when every step passed.
'
'   cscript //nologo InstalledCheck.vbs INSTALLED_DEFINITIONS VALID_TEG204
Option Explicit

Dim failures : failures = 0
Sub Expect(condition, what)
    If condition Then
        WScript.Echo "ok - " & what
    Else
        WScript.Echo "FAILED - " & what
        failures = failures + 1
    End If
End Sub

Dim definitions : definitions = WScript.Arguments(0)
Dim csv : csv = WScript.Arguments(1)

Dim direct : Set direct = CreateObject("qel.CACCsvConvXML")
Expect direct.GetError() = "", "qel.CACCsvConvXML created by ProgID"

Dim o : Set o = CreateObject("qel.CACCsvConvXMLScript")
o.Check "specific-account", csv, "385", "1.0", definitions
Expect o.Wait(120000), "check with the installed definitions ends"
Expect o.Result = 0 And o.ErrorText = "", _
    "check with the installed definitions succeeds: " & o.Result

If failures = 0 Then
    WScript.Echo "installed: all passed"
Else
    WScript.Echo "installed: " & failures & " failed"
End If
WScript.Quit failures
