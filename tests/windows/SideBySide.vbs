' Run by both script hosts of one prefix, the 64-bit one in system32 and the 32-bit one in
' syswow64, while both modules are registered: each host reaches the module of its own
' architecture and gets its answers. The last line counts the checks.
Option Explicit

Dim passed, failed
passed = 0
failed = 0

Sub Check(condition, what)
  If condition Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL: " & what
  End If
End Sub

Dim o, list, defaultName, alternativeName
Set o = CreateObject("Substitutions.ISubstitution")
o.SetTargetLocale 1031
Check o.GetNumberSample(".", ",") = "1.234.567,89", "the number sample with German separators"
Check o.GetDateSample("yyyy") = CStr(Year(Now)), "the year"
o.GetShortDateList list
Check UBound(list) >= 0, "German short dates"
o.GetCalendarNames defaultName, alternativeName
Check Len(defaultName) > 0, "the default calendar's name"
WScript.Echo "  " & list(0) & " -> " & o.GetDateSample(list(0)) & ", " & defaultName
Set o = Nothing

WScript.Echo "side-by-side: " & passed & " passed, " & failed & " failed"
