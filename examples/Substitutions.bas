Attribute VB_Name = "Substitutions"
' The Substitution class from an Office macro (VBA), late bound: import this module
' (File > Import File in the Visual Basic editor) and run ShowSubstitutions. For early
' binding, add a reference to "Substitutions 1.0 Type Library" (Tools > References) and
' declare the object As SUBSTITUTIONSLib.Substitution instead.
Option Explicit

Public Sub ShowSubstitutions()
    Dim o As Object
    Dim dates As Variant
    Dim picture As Variant
    Dim defaultName As String
    Dim alternativeName As String
    Set o = CreateObject("Substitutions.ISubstitution")
    o.SetTargetLocale 1031
    Debug.Print "number: " & o.GetNumberSample(".", ",")
    Debug.Print "year: " & o.GetDateSample("yyyy")
    o.GetCalendarNames defaultName, alternativeName
    Debug.Print "calendar: " & defaultName
    o.GetLongDateList dates
    For Each picture In dates
        Debug.Print "long date: " & picture & "  ->  " & o.GetDateSample(picture)
    Next picture
End Sub
