// The Substitution class from JScript, through new ActiveXObject and late binding. JScript
// passes its variables by value, so it receives what a method returns: the samples, and the
// lists and calendar names of the methods called without arguments.
// Run by cscript //nologo; the last line counts the checks, and a run that stops early has
// no last line.
var passed = 0, failed = 0;

function check(condition, what) {
  if (condition) {
    passed++;
  } else {
    failed++;
    WScript.Echo("FAIL: " + what);
  }
}

function pad2(n) {
  return (n < 10 ? "0" : "") + n;
}

// The sample must match the clock read before or after the call.
function either(sample, before, after) {
  return sample === before || sample === after;
}

var o = new ActiveXObject("Substitutions.ISubstitution");
var versioned = new ActiveXObject("Substitutions.ISubstitution.1");
check(typeof o === "object" && typeof versioned === "object", "both program identifiers create the class");

o.SetTargetLocale(1033);
o.SetCalendar(0);
var before = new Date().getFullYear(), sample = o.GetDateSample("yyyy"), after = new Date().getFullYear();
check(either(sample, String(before), String(after)), "yyyy gives the year: " + sample);
before = new Date().getMonth() + 1; sample = o.GetDateSample("MM"); after = new Date().getMonth() + 1;
check(either(sample, pad2(before), pad2(after)), "MM gives the month: " + sample);
before = new Date().getDate(); sample = o.GetDateSample("d"); after = new Date().getDate();
check(either(sample, String(before), String(after)), "d gives the day: " + sample);
before = new Date().getHours(); sample = o.GetTimeSample("HH"); after = new Date().getHours();
check(either(sample, pad2(before), pad2(after)), "HH gives the hour: " + sample);
check(typeof o.GetDateSample("") === "string" && o.GetDateSample("") === "", "an empty picture gives empty text");
check(o.GetDateSample("'\u00c4ra' yyyy") === "\u00c4ra " + new Date().getFullYear(), "text outside ASCII survives");

var pairs = [[",", "."], [".", ","], [" ", ","], ["'", "."]];
for (var i = 0; i < pairs.length; i++) {
  var group = pairs[i][0], decimal = pairs[i][1];
  check(o.GetNumberSample(group, decimal) === "1" + group + "234" + group + "567" + decimal + "89",
        "number sample with '" + group + "' and '" + decimal + "'");
}

o.SetTargetLocale(1031);
check(o.GetDateSample("yyyy-MM-dd").length === 10, "a German date sample");
o.SetTargetLocale(1041);
o.SetCalendar(1);
check(o.GetDateSample("gg") !== "", "the alternative calendar names its era");
o.SetCalendar(0);

// The lists as arrays, and the two calendar names.
o.SetTargetLocale(1041);
var kinds = ["GetShortDateList", "GetLongDateList", "GetTimeStyleList"];
for (var k = 0; k < kinds.length; k++) {
  var list = new VBArray(o[kinds[k]]()).toArray();
  check(list.length > 0, kinds[k] + " has entries");
  for (var j = 0; j < list.length; j++) {
    var text = kinds[k] === "GetTimeStyleList" ? o.GetTimeSample(list[j]) : o.GetDateSample(list[j]);
    check(typeof list[j] === "string" && text.length > 0, kinds[k] + "[" + j + "] '" + list[j] + "' renders");
  }
}
var names = new VBArray(o.GetCalendarNames()).toArray();
check(names.length === 2 && names[0] !== "" && names[1] !== "", "ja-JP's two calendar names: " + names.join(" / "));

// Errors as a script sees them: the HRESULT in the error's number, and a description from
// the object that names the method and the parameter.
var lastError = null;
function errorOf(call) {
  lastError = null;
  try {
    call();
  } catch (e) {
    lastError = e;
    return e.number >>> 0;
  }
  return 0;
}
function described(words) {
  if (!lastError) return false;
  for (var i = 0; i < words.length; i++) {
    if (String(lastError.description).indexOf(words[i]) < 0) {
      WScript.Echo("  description: " + lastError.description);
      return false;
    }
  }
  return true;
}
check(errorOf(function () { o.GetDateSample(); }) === 0x8002000E, "too few arguments: DISP_E_BADPARAMCOUNT");
check(described(["GetDateSample", "number of arguments"]), "too few arguments are explained");
check(errorOf(function () { o.SetTargetLocale("German"); }) === 0x80020005, "a locale that is no number: DISP_E_TYPEMISMATCH");
check(described(["SetTargetLocale", "parameter locale", "locale identifier"]), "a wrong type is explained");
check(errorOf(function () { var x; o.GetShortDateList(x); }) === 0x80020005, "a list into a value: DISP_E_TYPEMISMATCH");
check(described(["GetShortDateList", "parameter varShort"]), "a list into a value is explained");
check(errorOf(function () { o.NoSuchMethod(); }) !== 0, "an unknown method fails");
check(errorOf(function () { o.SetTargetLocale(99999); }) === 0, "an invalid locale raises nothing");
check(o.GetDateSample("yyyy") === "", "an invalid locale renders nothing");

WScript.Echo("jscript: " + passed + " passed, " + failed + " failed");
