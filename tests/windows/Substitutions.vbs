' The Substitution class as a VBScript program reaches it: created by program identifier and
' called late bound, through the registered type library. Run by cscript //nologo; the last
' line counts the checks, and a run that stops early has no last line.
' The script host reads a script in the ANSI code page (Wine's takes no byte-order mark), so
' the test stage hands it this file in Windows-1252, the code page of its Wine prefix.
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

Function Pad2(n)
  Pad2 = Right("0" & CStr(n), 2)
End Function

' A value read from the clock around a call: the sample must be one of the two readings.
Function Either(sample, before, after)
  Either = (sample = before) Or (sample = after)
End Function

' Every entry of a list, with the sample its picture gives.
Sub CheckList(o, name, list, isTime)
  Dim i, entry, sample, count
  Check IsArray(list), name & " is an array"
  Check TypeName(list) = "Variant()", name & " is an array of variants, not " & TypeName(list)
  Check LBound(list) = 0, name & " starts at 0"
  Check UBound(list) >= 0, name & " has entries"
  For i = LBound(list) To UBound(list)
    entry = list(i)
    Check VarType(entry) = vbString, name & "(" & i & ") is text"
    If isTime Then sample = o.GetTimeSample(entry) Else sample = o.GetDateSample(entry)
    Check Len(sample) > 0, name & "(" & i & ") '" & entry & "' renders"
    WScript.Echo "  " & name & "(" & i & ")  " & entry & "  ->  " & sample
  Next
  count = 0
  For Each entry In list
    count = count + 1
  Next
  Check count = UBound(list) + 1, name & " enumerates with For Each"
End Sub

Dim o, versioned
Set o = CreateObject("Substitutions.ISubstitution")
Set versioned = CreateObject("Substitutions.ISubstitution.1")
Check IsObject(o) And IsObject(versioned), "both program identifiers create the class"
Check TypeName(o) = "ISubstitution", "the default interface is ISubstitution, not " & TypeName(o)

' Numeric pictures against the script's own clock.
Dim before, after, sample
o.SetTargetLocale 1033
o.SetCalendar 0
before = Year(Now) : sample = o.GetDateSample("yyyy") : after = Year(Now)
Check Either(sample, CStr(before), CStr(after)), "yyyy gives the year: " & sample
before = Day(Now) : sample = o.GetDateSample("d") : after = Day(Now)
Check Either(sample, CStr(before), CStr(after)), "d gives the day: " & sample
before = Month(Now) : sample = o.GetDateSample("MM") : after = Month(Now)
Check Either(sample, Pad2(before), Pad2(after)), "MM gives the month: " & sample
before = Hour(Now) : sample = o.GetTimeSample("HH") : after = Hour(Now)
Check Either(sample, Pad2(before), Pad2(after)), "HH gives the hour: " & sample
Check o.GetDateSample("") = "", "an empty picture gives empty text"
Check o.GetDateSample("'Jahr' yyyy") = "Jahr " & CStr(Year(Now)), "quoted text stays"
Check Asc(Mid("Grüße", 3, 1)) = 252 And Asc(Mid("Grüße", 4, 1)) = 223, "the script is read in its code page"
Check o.GetDateSample("'Grüße' yyyy") = "Grüße " & CStr(Year(Now)), "text outside ASCII survives"

' The number sample for several separator pairs, built here from its digits.
Dim pairs, i, group, decimal
pairs = Array(",", ".", ".", ",", " ", ",", "'", ".", ";", ":")
For i = 0 To UBound(pairs) Step 2
  group = pairs(i)
  decimal = pairs(i + 1)
  Check o.GetNumberSample(group, decimal) = "1" & group & "234" & group & "567" & decimal & "89", _
        "number sample with '" & group & "' and '" & decimal & "'"
Next
Check o.GetNumberSample("", "") = "1234567", "no separators"

' The three lists, every entry read and rendered, for a few locales.
Dim locales, list, defaultName, alternativeName
locales = Array(1033, 1031, 1041)
For i = 0 To UBound(locales)
  o.SetTargetLocale locales(i)
  WScript.Echo "locale " & locales(i)
  o.GetShortDateList list
  CheckList o, "short", list, False
  o.GetLongDateList list
  CheckList o, "long", list, False
  o.GetTimeStyleList list
  CheckList o, "time", list, True
  list = o.GetTimeStyleList()
  CheckList o, "time (as the result)", list, True
  o.GetCalendarNames defaultName, alternativeName
  Check VarType(defaultName) = vbString And Len(defaultName) > 0, "default calendar name of " & locales(i)
  Check VarType(alternativeName) = vbString, "alternative calendar name of " & locales(i) & " is text"
  WScript.Echo "  calendars  " & defaultName & " / " & alternativeName
Next
' ja-JP has an alternative calendar, en-US none.
Check Len(alternativeName) > 0, "ja-JP names its alternative calendar"
o.SetCalendar 1
Check o.GetDateSample("gg") <> "", "the alternative calendar names its era"
o.SetTargetLocale 1033
o.GetCalendarNames defaultName, alternativeName
Check alternativeName = "", "en-US has no alternative calendar"

' Errors as a script sees them: the number of the dispatch error (Wine's engine gives the
' HRESULT itself where Windows' gives the script error number), from "Substitutions", with a
' description that names the method, the parameter and what it takes.
Function Raised(numbers, words)
  Dim n, w
  Raised = False
  For Each n In numbers
    If Err.Number = n Then Raised = True
  Next
  Raised = Raised And Err.Source = "Substitutions"
  For Each w In words
    If InStr(Err.Description, w) = 0 Then Raised = False
  Next
  If Not Raised Then WScript.Echo "  error " & Err.Number & " from '" & Err.Source & "': " & Err.Description
  Err.Clear
End Function

Const BADPARAMCOUNT = &H8002000E, TYPEMISMATCH = &H80020005, PARAMNOTOPTIONAL = &H8002000F
On Error Resume Next
sample = o.GetDateSample()
Check Raised(Array(450, BADPARAMCOUNT), Array("GetDateSample", "number of arguments")), "too few arguments"
sample = o.GetDateSample("yyyy", "extra")
Check Raised(Array(450, BADPARAMCOUNT), Array("GetDateSample", "number of arguments")), "too many arguments"
o.SetTargetLocale "German"
WScript.Echo "  o.SetTargetLocale ""German"": error " & Err.Number & " from " & Err.Source & ": " & Err.Description
Check Raised(Array(13, TYPEMISMATCH), Array("SetTargetLocale", "parameter locale", "locale identifier")), _
      "a locale that is no number"
' Windows reports an omitted argument as 449 (not optional), Wine as 13 (type mismatch).
sample = o.GetNumberSample(, ".")
Check Raised(Array(449, 13, PARAMNOTOPTIONAL, TYPEMISMATCH), Array("GetNumberSample", "parameter digit")), _
      "a missing argument"
o.GetShortDateList list, list
Check Raised(Array(450, BADPARAMCOUNT), Array("GetShortDateList", "returns the list")), "a list with two variables"
o.NoSuchMethod
Check Err.Number = 438, "an unknown method: error 438, not " & Err.Number
Err.Clear
' An invalid locale is taken without an error; it has no pictures.
o.SetTargetLocale 99999
Check Err.Number = 0, "an invalid locale raises nothing, not " & Err.Number
Err.Clear
o.GetShortDateList list
Check Err.Number = 0 And IsArray(list), "the list of an invalid locale is an array"
Check UBound(list) = -1, "the list of an invalid locale is empty"
Err.Clear
On Error Goto 0

Set o = Nothing
Set versioned = Nothing
WScript.Echo "vbscript: " & passed & " passed, " & failed & " failed"
