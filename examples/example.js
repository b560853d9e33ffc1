// The Substitution class from JScript, late bound through its ProgID:
//   cscript //nologo example.js
// JScript passes its variables by value, so it takes what the methods return.
var o = new ActiveXObject("Substitutions.ISubstitution");
o.SetTargetLocale(1031);
WScript.Echo("number: " + o.GetNumberSample(".", ","));
WScript.Echo("year: " + o.GetDateSample("yyyy"));
WScript.Echo("done");
