// The Substitution class from JScript, late bound through its ProgID:
//   cscript //nologo example.js
// JScript passes its variables by value, so it takes what the methods return; a list comes
// back as an array that VBArray reads.
var o = new ActiveXObject("Substitutions.ISubstitution");
o.SetTargetLocale(1031);
WScript.Echo("number: " + o.GetNumberSample(".", ","));
WScript.Echo("year: " + o.GetDateSample("yyyy"));
var calendars = new VBArray(o.GetCalendarNames()).toArray();
WScript.Echo("calendar: " + calendars[0]);
var pictures = new VBArray(o.GetShortDateList()).toArray();
for (var i = 0; i < pictures.length; i++) {
  WScript.Echo("short date: " + pictures[i]);
}
WScript.Echo("done");
