' The Substitution class from VBScript, late bound through its ProgID:
'   cscript //nologo example.vbs
Set o = CreateObject("Substitutions.ISubstitution")
o.SetTargetLocale 1031
WScript.Echo "number: " & o.GetNumberSample(".", ",")
WScript.Echo "year: " & o.GetDateSample("yyyy")
o.GetCalendarNames defaultName, alternativeName
WScript.Echo "calendar: " & defaultName
o.GetLongDateList dates
For Each picture In dates
  WScript.Echo "long date: " & picture
Next
WScript.Echo "done"
