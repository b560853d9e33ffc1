' Every locale's text as the platform's wide calls give it, whatever the system's ANSI code
' page: the lists, the samples of the date pictures and the default calendar's name of a few
' locales, against what wide_texts.exe read from those calls (the UTF-16 file named first).
' Run under the system code pages 1252 and 932; ASCII only, so either reads it alike. The
' last line counts the checks, and a run that stops early has no last line.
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

Dim o, lists(2), counts(2), locale
Set o = CreateObject("Substitutions.ISubstitution")

' The lists of the locale just ended were read whole.
Sub EndLocale()
  Dim k
  If IsEmpty(locale) Then Exit Sub
  For k = 0 To 2
    Check counts(k) = UBound(lists(k)) + 1, "locale " & locale & " list " & k & ": " & counts(k) & " pictures expected, " & _
          (UBound(lists(k)) + 1) & " given"
  Next
End Sub

Dim fso, file, fields, kind, entry, sample, defaultName, alternativeName, names
Set fso = CreateObject("Scripting.FileSystemObject")
Set file = fso.OpenTextFile(WScript.Arguments(0), 1, False, -1)
Do While Not file.AtEndOfStream
  fields = Split(file.ReadLine, vbTab)
  Select Case fields(0)
    Case "locale"
      EndLocale
      locale = CLng(fields(1))
      o.SetTargetLocale locale
      ' Both ways of reading a list: as the call's result and into a variable.
      lists(0) = o.GetShortDateList()
      o.GetLongDateList lists(1)
      lists(2) = o.GetTimeStyleList()
      counts(0) = 0 : counts(1) = 0 : counts(2) = 0
    Case "short", "long", "time"
      kind = InStr("shortlong time ", fields(0)) \ 5
      If counts(kind) <= UBound(lists(kind)) Then
        entry = lists(kind)(counts(kind))
        Check entry = fields(1), "locale " & locale & " " & fields(0) & "(" & counts(kind) & ") is the platform's picture"
        If kind < 2 Then
          sample = o.GetDateSample(entry)
          Check sample = fields(2), "locale " & locale & " sample of " & fields(0) & "(" & counts(kind) & ")"
        End If
      End If
      counts(kind) = counts(kind) + 1
    Case "calendar"
      o.GetCalendarNames defaultName, alternativeName
      Check defaultName = fields(1), "locale " & locale & " default calendar name"
      names = o.GetCalendarNames()
      Check names(0) = defaultName And names(1) = alternativeName, "locale " & locale & " calendar names as the call's result"
  End Select
Loop
EndLocale
file.Close

Set o = Nothing
WScript.Echo "text: " & passed & " passed, " & failed & " failed"
