#include "Vorn/SVorn/RecallSource.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Vorn/Tools/Map/StringTools.h"

namespace {

// The templates. Placeholders are replaced as whole texts wherever they
// stand. Against the plain one-of-n recall, every template guards two cases
// that would otherwise divide by zero or index a node that does not exist:
// a node whose inputs and weights sum to 0 gets distance ZEROSUMDISTANCE,
// 1.0 (it cannot win) or, without inputs, 0.0 (see Generate), and with no
// evolving node every output is 0.0.

const char* const CppHeaderTemplate = R"(#ifndef CLASSNAMEUPPER_H
#define CLASSNAMEUPPER_H

class CLASSNAME
{
  private:

    double I2EW [ NUMINPUTS ][ NUMEVOLVING ];
    double E2OW [ NUMOUTPUTS ] [ NUMEVOLVING ];

    double Satlin ( double Input )
    {
      if ( Input > 1.0 )
        return 1.0;
      else
        return Input;
    }

  public:
    static const int InputNodes = NUMINPUTS;
    static const int EvolvingNodes = NUMEVOLVING;
    static const int OutputNodes = NUMOUTPUTS;

    CLASSNAME ();
    void Recall ( double InputValues [ NUMINPUTS ] , double OutputValues [ NUMOUTPUTS ] );
};

#endif
)";

// The literal arrays are static: as locals of the constructor a large
// network would overflow the stack.
const char* const CppSourceTemplate = R"(#include <cmath>
#include "CLASSNAME.h"

using namespace std;

CLASSNAME::CLASSNAME ()
{
  static const double Input2EvolvingWeights [] = INPUTTOEVOLVINGWEIGHTS;
  static const double Evolving2OutputWeights [] = EVOLVINGTOOUTPUTWEIGHTS;
  int CurrEvolNdx = 0;
  int CurrOutputNdx = 0;
  for ( int InitEvol = 0; InitEvol < EvolvingNodes; InitEvol++ )
  {
    for ( int InitInput = 0; InitInput < InputNodes; InitInput++ )
    {
      I2EW [ InitInput ] [ InitEvol ] = Input2EvolvingWeights [ CurrEvolNdx ];
      CurrEvolNdx++;
    }
    for ( int InitOutput = 0; InitOutput < OutputNodes; InitOutput++ )
    {
      E2OW [ InitOutput ] [ InitEvol ] = Evolving2OutputWeights [ CurrOutputNdx ];
      CurrOutputNdx++;
    }
  }
}


void CLASSNAME::Recall ( double InputValues [ NUMINPUTS ] , double OutputValues [ NUMOUTPUTS ] )
{
  double MaxActivation = 0.0;
  int Winner = 0;
  for ( int CurrEvol = 0; CurrEvol < NUMEVOLVING; CurrEvol++ )
  {
    double CurrSum = 0.0;
    double CurrDiff = 0.0;
    for ( int CurrInput = 0; CurrInput < NUMINPUTS; CurrInput++ )
    {
      CurrDiff = CurrDiff + fabs ( InputValues [ CurrInput ] - I2EW [ CurrInput ] [ CurrEvol ] );
      CurrSum = CurrSum + InputValues [ CurrInput ] + I2EW [ CurrInput ] [ CurrEvol ];
    }
    double Distance = ZEROSUMDISTANCE;
    if ( CurrSum != 0.0 )
      Distance = CurrDiff / CurrSum;
    double CurrActivation = Satlin ( 1.0 - Distance );
    if ( CurrActivation > MaxActivation )
    {
      MaxActivation = CurrActivation;
      Winner = CurrEvol;
    }
  }
  for ( int CurrOutput = 0; CurrOutput < NUMOUTPUTS; CurrOutput++ )
  {
    if ( NUMEVOLVING > 0 )
      OutputValues [ CurrOutput ] = Satlin ( MaxActivation * E2OW [ CurrOutput ] [ Winner ] );
    else
      OutputValues [ CurrOutput ] = 0.0;
  }
}
)";

// The test for an existing winner reads the array, since a test of the
// constants draws an unreachable-code warning.
const char* const CSharpTemplate = R"(using System;

public class CLASSNAME
{
	private double [,] I2EW;
	private double [,] E2OW;
	public const int InputNodes = NUMINPUTS;
	public const int EvolvingNodes = NUMEVOLVING;
	public const int OutputNodes = NUMOUTPUTS;

	private double Satlin ( double Input )
	{
		if ( Input > 1.0 )
			return 1.0;
		else
			return Input;
	}

	public CLASSNAME ()
	{
		I2EW = new double [ NUMEVOLVING, NUMINPUTS ] INPUTTOEVOLVINGWEIGHTS;
		E2OW = new double [ NUMEVOLVING, NUMOUTPUTS ] EVOLVINGTOOUTPUTWEIGHTS;
	}

	public double [] Recall ( double [] InputValues )
	{
		double [] OutputValues = new double [ NUMOUTPUTS ];
		double MaxActivation = 0.0;
		int Winner = 0;
		for ( int CurrEvol = 0; CurrEvol < NUMEVOLVING; CurrEvol++ )
		{
			double CurrSum = 0.0;
			double CurrDiff = 0.0;
			for ( int CurrInput = 0; CurrInput < NUMINPUTS; CurrInput++ )
			{
				CurrDiff = CurrDiff + Math.Abs ( InputValues [ CurrInput ] - I2EW [ CurrEvol, CurrInput ] );
				CurrSum = CurrSum + InputValues [ CurrInput ] + I2EW [ CurrEvol, CurrInput ];
			}
			double Distance = ZEROSUMDISTANCE;
			if ( CurrSum != 0.0 )
				Distance = CurrDiff / CurrSum;
			double CurrActivation = Satlin ( 1.0 - Distance );
			if ( CurrActivation > MaxActivation )
			{
				MaxActivation = CurrActivation;
				Winner = CurrEvol;
			}
		}
		for ( int CurrOutput = 0; CurrOutput < NUMOUTPUTS; CurrOutput++ )
		{
			if ( Winner < E2OW.GetLength ( 0 ) )
				OutputValues [ CurrOutput ] = Satlin ( MaxActivation * E2OW [ Winner, CurrOutput ] );
			else
				OutputValues [ CurrOutput ] = 0.0;
		}
		return OutputValues;
	}
}

)";

const char* const PythonTemplate = R"(
class CLASSNAME ( object ):

  def __init__ ( self ):
    self.InputNodes = NUMINPUTS
    self.EvolvingNodes = NUMEVOLVING
    self.OutputNodes = NUMOUTPUTS
    self.I2EW = INPUTTOEVOLVINGWEIGHTS
    self.E2OW = EVOLVINGTOOUTPUTWEIGHTS

  def __Satlin ( self, Input ):
    if Input > 1.0:
      return 1.0
    else:
      return Input

  def Recall ( self, InputValues ):
    OutputValues = []
    MaxActivation = 0.0
    Winner = 0
    for CurrEvol in range ( 0, NUMEVOLVING ):
      CurrSum = 0.0
      CurrDiff = 0.0
      for CurrInput in range ( 0, NUMINPUTS ):
        CurrDiff = CurrDiff + abs ( InputValues [ CurrInput ] - self.I2EW [ CurrEvol] [ CurrInput ] )
        CurrSum = CurrSum + InputValues [ CurrInput ] + self.I2EW [ CurrEvol ] [ CurrInput ]
      if CurrSum == 0.0:
        Distance = ZEROSUMDISTANCE
      else:
        Distance = CurrDiff / CurrSum
      CurrActivation = self.__Satlin ( 1.0 - Distance )
      if CurrActivation > MaxActivation:
        MaxActivation = CurrActivation
        Winner = CurrEvol
    for CurrOutput in range ( 0, NUMOUTPUTS ):
      if NUMEVOLVING > 0:
        OutVal = self.__Satlin ( MaxActivation * self.E2OW [ Winner ] [ CurrOutput ] )
      else:
        OutVal = 0.0
      OutputValues.append ( OutVal )
    return OutputValues
)";

const char* const JavaTemplate = R"(import java.lang.Math;

public class CLASSNAME
{
	private double [][] I2EW;
	private double [][] E2OW;
	public final static int InputNodes = NUMINPUTS;
	public final static int EvolvingNodes = NUMEVOLVING;
	public final static int OutputNodes = NUMOUTPUTS;

	private double Satlin ( double Input )
	{
		if ( Input > 1.0 )
			return 1.0;
		else
			return Input;
	}

	public CLASSNAME ()
	{
		I2EW = new double [][] INPUTTOEVOLVINGWEIGHTS;
		E2OW = new double [][] EVOLVINGTOOUTPUTWEIGHTS;
	}

	public double [] Recall ( double [] InputValues )
	{
		double [] OutputValues = new double [ NUMOUTPUTS ];
		double MaxActivation = 0.0;
		int Winner = 0;
		for ( int CurrEvol = 0; CurrEvol < NUMEVOLVING; CurrEvol++ )
		{
			double CurrSum = 0.0;
			double CurrDiff = 0.0;
			for ( int CurrInput = 0; CurrInput < NUMINPUTS; CurrInput++ )
			{
				CurrDiff = CurrDiff + Math.abs ( InputValues [ CurrInput ] - I2EW [ CurrEvol ][ CurrInput ] );
				CurrSum = CurrSum + InputValues [ CurrInput ] + I2EW [ CurrEvol ][ CurrInput ];
			}
			double Distance = ZEROSUMDISTANCE;
			if ( CurrSum != 0.0 )
				Distance = CurrDiff / CurrSum;
			double CurrActivation = Satlin ( 1.0 - Distance );
			if ( CurrActivation > MaxActivation )
			{
				MaxActivation = CurrActivation;
				Winner = CurrEvol;
			}
		}
		for ( int CurrOutput = 0; CurrOutput < NUMOUTPUTS; CurrOutput++ )
		{
			if ( NUMEVOLVING > 0 )
				OutputValues [ CurrOutput ] = Satlin ( MaxActivation * E2OW [ Winner ][ CurrOutput ] );
			else
				OutputValues [ CurrOutput ] = 0.0;
		}
		return OutputValues;
	}
}
)";

// PHP 8 runs neither the short opening tag nor a method named like the
// class as a constructor, so the file opens with "<?php" and __construct
// calls that method. The outputs start at 0.0 and are recomputed after
// every node.
const char* const PhpTemplate = R"(<?php
class CLASSNAME
{
	var $I2EW;
	var $E2OW;
	var $InputNodes = NUMINPUTS;
	var $EvolvingNodes = NUMEVOLVING;
	var $OutputNodes = NUMOUTPUTS;

	function Satlin ( $Input )
	{
		if ( $Input > 1.0 )
			return 1.0;
		else
			return $Input;
	}

	function __construct ()
	{
		$this->CLASSNAME ();
	}

	function CLASSNAME ()
	{
		$this->I2EW = INPUTTOEVOLVINGWEIGHTS;
		$this->E2OW = EVOLVINGTOOUTPUTWEIGHTS;
	}

	function Recall ( $InputValues )
	{
		$OutputValues = array ();
		for ( $CurrOutput = 0; $CurrOutput < NUMOUTPUTS; $CurrOutput++ )
		{
			$OutputValues [ $CurrOutput ] = 0.0;
		}
		$MaxActivation = 0.0;
		$Winner = 0;
		for ( $CurrEvol = 0; $CurrEvol < NUMEVOLVING; $CurrEvol++ )
		{
			$CurrSum = 0.0;
			$CurrDiff = 0.0;
			for ( $CurrInput = 0; $CurrInput < NUMINPUTS; $CurrInput++ )
			{
				$CurrDiff = $CurrDiff + abs ( $InputValues [ $CurrInput ] - $this->I2EW [ $CurrEvol ][ $CurrInput ] );
				$CurrSum = $CurrSum + $InputValues [ $CurrInput ] + $this->I2EW [ $CurrEvol ][ $CurrInput ];
			}
			if ( $CurrSum == 0.0 )
				$Distance = ZEROSUMDISTANCE;
			else
				$Distance = $CurrDiff / $CurrSum;
			$CurrActivation = $this->Satlin ( 1.0 - $Distance );
			if ( $CurrActivation > $MaxActivation )
			{
				$MaxActivation = $CurrActivation;
				$Winner = $CurrEvol;
			}
			for ( $CurrOutput = 0; $CurrOutput < NUMOUTPUTS; $CurrOutput++ )
			{
				$OutputValues [ $CurrOutput ] = $this->Satlin ( $MaxActivation * $this->E2OW [ $Winner ][ $CurrOutput ] );
			}
		}
		return $OutputValues;
	}
}
?>
)";

const char* CodeTemplate(TRecallSource::Language language) {
    switch (language) {
        case TRecallSource::Cpp: return CppSourceTemplate;
        case TRecallSource::CSharp: return CSharpTemplate;
        case TRecallSource::Python: return PythonTemplate;
        case TRecallSource::Java: return JavaTemplate;
        case TRecallSource::Php: return PhpTemplate;
    }
    return CppSourceTemplate;
}

const TDenseConnections& DenseSet(const TBasicNetwork& network, long from, long to) {
    return *dynamic_cast<const TDenseConnections*>(network.NConnections(from, to));
}

// Appends one weight in the format of TStringTools::ToString(double).
void AppendWeight(std::string& literal, double w, const char* from, long f, const char* to, long t) {
    if (!std::isfinite(w)) {
        throw TException("Weight from " + std::string(from) + " node " + Portable::FormatLong(f) + " to " + to +
                             " node " + Portable::FormatLong(t) + " is not a finite number",
                         "Bad File", "TRecallSource::Generate");
    }
    Portable::AppendGeneral(literal, w, 6);
}

// Names a class cannot take, per language: the reserved words, and the
// names the class's code gives another meaning (its members, and what it
// takes from the library).
const std::set<std::string>& ReservedNames(TRecallSource::Language language) {
    // The keywords up to C++20, with the alternative tokens; the members,
    // which C++ forbids to share the class's name (Satlin and Recall would
    // be constructors); the library names the code uses, the types <cmath>
    // declares in std (the code's "using namespace std" makes the class's
    // name ambiguous beside them), and the macros <cmath> defines or may
    // define. Packed by hand: the formatter would give each word a line of
    // its own.
    // clang-format off
    static const std::set<std::string> cpp = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
        "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
        "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
        "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
        "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
        "I2EW", "E2OW", "InputNodes", "EvolvingNodes", "OutputNodes", "Satlin", "Recall", "fabs", "std",
        "float_t", "double_t",
        "NULL", "HUGE_VAL", "HUGE_VALF", "HUGE_VALL", "INFINITY", "NAN", "FP_INFINITE", "FP_NAN", "FP_NORMAL",
        "FP_SUBNORMAL", "FP_ZERO", "FP_FAST_FMA", "FP_FAST_FMAF", "FP_FAST_FMAL", "FP_ILOGB0", "FP_ILOGBNAN",
        "MATH_ERRNO", "MATH_ERREXCEPT", "math_errhandling"};
    // clang-format on
    // The keywords, the contextual ones that compilers refuse as type names,
    // the members (C# forbids a member to share the class's name) and the
    // System and Math the code uses.
    static const std::set<std::string> csharp = {
        "abstract",    "as",         "base",      "bool",     "break",    "byte",      "case",       "catch",
        "char",        "checked",    "class",     "const",    "continue", "decimal",   "default",    "delegate",
        "do",          "double",     "else",      "enum",     "event",    "explicit",  "extern",     "false",
        "finally",     "fixed",      "float",     "for",      "foreach",  "goto",      "if",         "implicit",
        "in",          "int",        "interface", "internal", "is",       "lock",      "long",       "namespace",
        "new",         "null",       "object",    "operator", "out",      "override",  "params",     "private",
        "protected",   "public",     "readonly",  "ref",      "return",   "sbyte",     "sealed",     "short",
        "sizeof",      "stackalloc", "static",    "string",   "struct",   "switch",    "this",       "throw",
        "true",        "try",        "typeof",    "uint",     "ulong",    "unchecked", "unsafe",     "ushort",
        "using",       "virtual",    "void",      "volatile", "while",    "__arglist", "__makeref",  "__reftype",
        "__refvalue",  "file",       "required",  "scoped",   "I2EW",     "E2OW",      "InputNodes", "EvolvingNodes",
        "OutputNodes", "Satlin",     "Recall",    "System",   "Math"};
    // The keywords and literals, the restricted names no type may take, and
    // the Math the code imports. A method may share the class's name.
    static const std::set<std::string> java = {
        "abstract",  "assert",   "boolean",  "break",    "byte",    "case",         "catch",     "char",       "class",
        "const",     "continue", "default",  "do",       "double",  "else",         "enum",      "extends",    "final",
        "finally",   "float",    "for",      "goto",     "if",      "implements",   "import",    "instanceof", "int",
        "interface", "long",     "native",   "new",      "package", "private",      "protected", "public",     "return",
        "short",     "static",   "strictfp", "super",    "switch",  "synchronized", "this",      "throw",      "throws",
        "transient", "try",      "void",     "volatile", "while",   "true",         "false",     "null",       "_",
        "permits",   "record",   "sealed",   "var",      "yield",   "Math"};
    // The keywords (the soft ones may name a class), and the built-in
    // functions the class calls, which a class of that name would hide.
    static const std::set<std::string> python = {
        "False",    "None",   "True",  "and",  "as",     "assert",   "async",   "await", "break", "class",
        "continue", "def",    "del",   "elif", "else",   "except",   "finally", "for",   "from",  "global",
        "if",       "import", "in",    "is",   "lambda", "nonlocal", "not",     "or",    "pass",  "raise",
        "return",   "try",    "while", "with", "yield",  "abs",      "range"};
    // In lower case: PHP compares them without regard to case. The keywords,
    // the names reserved for types, and the two methods, which the method
    // named like the class would declare again.
    static const std::set<std::string> php = {
        "abstract",     "and",        "array",     "as",        "break",      "callable", "case",       "catch",
        "class",        "clone",      "const",     "continue",  "declare",    "default",  "die",        "do",
        "echo",         "else",       "elseif",    "empty",     "enddeclare", "endfor",   "endforeach", "endif",
        "endswitch",    "endwhile",   "eval",      "exit",      "extends",    "final",    "finally",    "fn",
        "for",          "foreach",    "function",  "global",    "goto",       "if",       "implements", "include",
        "include_once", "instanceof", "insteadof", "interface", "isset",      "list",     "match",      "namespace",
        "new",          "or",         "print",     "private",   "protected",  "public",   "readonly",   "require",
        "require_once", "return",     "static",    "switch",    "throw",      "trait",    "try",        "unset",
        "use",          "var",        "while",     "xor",       "yield",      "bool",     "false",      "float",
        "int",          "iterable",   "mixed",     "never",     "null",       "object",   "parent",     "self",
        "string",       "true",       "void",      "satlin",    "recall"};
    switch (language) {
        case TRecallSource::Cpp: return cpp;
        case TRecallSource::CSharp: return csharp;
        case TRecallSource::Python: return python;
        case TRecallSource::Java: return java;
        case TRecallSource::Php: return php;
    }
    return cpp;
}

bool StartsWith(const std::string& text, const char* start) {
    return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// Names of a form the language keeps for itself.
bool ReservedForm(const std::string& name, TRecallSource::Language language) {
    if (language == TRecallSource::Cpp) {
        // The implementation's own names (its macros among them); and the
        // include guard of a name that begins with "_" begins with "_" and a
        // capital, as the library's guards do: "_math" would be skipped as
        // "_MATH_H". An upper-cased name that begins with a size's
        // placeholder turns the guard into a number ("NumInputs": "2_H").
        std::string upper = name;
        TStringTools::ToUpper(upper);
        return name[0] == '_' || name.find("__") != std::string::npos || StartsWith(upper, "NUMINPUTS") ||
               StartsWith(upper, "NUMEVOLVING") || StartsWith(upper, "NUMOUTPUTS");
    }
    // PHP keeps every method name that begins with "__" for its magic
    // methods, and the class's name is also a method's.
    if (language == TRecallSource::Php) return StartsWith(name, "__");
    return false;
}

}  // namespace

TRecallSource::Language TRecallSource::SelectLanguage(const std::string& code) {
    if (code == "CPP") return Cpp;
    if (code == "CS") return CSharp;
    if (code == "PY") return Python;
    if (code == "JV") return Java;
    if (code == "PHP") return Php;
    throw TException("Unknown language", std::nullopt);
}

const char* TRecallSource::Extension(Language language) {
    switch (language) {
        case Cpp: return "cpp";
        case CSharp: return "cs";
        case Python: return "py";
        case Java: return "java";
        case Php: return "php";
    }
    return "";
}

TRecallSource::Files TRecallSource::FileNames(const std::string& className, Language language) {
    Files files;
    if (language == Cpp) files.HeaderFile = className + ".h";
    files.CodeFile = className + "." + Extension(language);
    return files;
}

void TRecallSource::CheckClassName(const std::string& className, Language language) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    bool valid = !className.empty() && letter(className[0]);
    for (std::size_t i = 1; valid && i < className.size(); ++i)
        valid = letter(className[i]) || (className[i] >= '0' && className[i] <= '9');
    if (valid) {
        std::string key = className;
        if (language == Php)
            for (char& c : key) c = Portable::ToLowerAscii(c);
        valid = ReservedNames(language).count(key) == 0 && !ReservedForm(className, language);
    }
    if (!valid) throw TException("Invalid class name", std::nullopt);
}

void TRecallSource::CheckShape(const TBasicNetwork& network, const char* location) {
    auto dense = [&](long from, long to) {
        return dynamic_cast<const TDenseConnections*>(network.NConnections(from, to)) != nullptr;
    };
    if (network.GetNumLayers() < 4 || !network.GetLayer(1) || !network.GetLayer(2) || !network.GetLayer(3) ||
        !dense(1, 2) || !dense(2, 3))
        throw TException(
            "Not an SVorn network: at least four layers and dense connections from layer 1 to 2 "
            "and from layer 2 to 3 are needed",
            "Invalid Network Type", location);
}

void TRecallSource::WeightLiterals(const TBasicNetwork& network, Language language, std::string& inputToEvolving,
                                   std::string& evolvingToOutput) {
    CheckShape(network, "TRecallSource::Generate");
    const long nI = network.GetLayer(1)->GetNumNeurons();
    const long nE = network.GetLayer(2)->GetNumNeurons();
    const long nO = network.GetLayer(3)->GetNumNeurons();
    const TDenseConnections& in = DenseSet(network, 1, 2);
    const TDenseConnections& out = DenseSet(network, 2, 3);
    const bool nested = language != Cpp;

    // One pass writes what the plain form gives: "{" and "}" around the
    // whole and (but in C++) around each node's list, values separated by
    // commas with none before a closing brace; PHP writes "array (" and ")"
    // for the braces.
    const char* open = language == Php ? "array (" : "{";
    const char* close = language == Php ? ")" : "}";
    std::string& I = inputToEvolving;
    std::string& E = evolvingToOutput;
    I = open;
    E = open;
    // About a dozen characters a weight.
    I.reserve(static_cast<std::size_t>(nE) * static_cast<std::size_t>(nI + 1) * 12 + 16);
    E.reserve(static_cast<std::size_t>(nE) * static_cast<std::size_t>(nO + 1) * 12 + 16);
    for (long e = 0; e < nE; ++e) {
        if (nested) {
            if (e > 0) {
                I += ',';
                E += ',';
            }
            I += open;
            E += open;
        }
        for (long i = 0; i < nI; ++i) {
            if (i > 0 || (!nested && e > 0)) I += ',';
            AppendWeight(I, in.Weight(i, e), "input", i, "evolving", e);
        }
        for (long o = 0; o < nO; ++o) {
            if (o > 0 || (!nested && e > 0)) E += ',';
            AppendWeight(E, out.Weight(e, o), "evolving", e, "output", o);
        }
        if (nested) {
            I += close;
            E += close;
        }
    }
    // ISO C++ has no arrays of no elements; the constructor never reads
    // the 0 that stands in.
    if (!nested) {
        if (I == open) I += '0';
        if (E == open) E += '0';
    }
    I += close;
    E += close;
}

TRecallSource::Files TRecallSource::Generate(const TBasicNetwork& network, const std::string& className,
                                             Language language) {
    std::string I, E;
    WeightLiterals(network, language, I, E);
    const std::string nI = TStringTools::ToString(network.GetLayer(1)->GetNumNeurons());
    const std::string nE = TStringTools::ToString(network.GetLayer(2)->GetNumNeurons());
    const std::string nO = TStringTools::ToString(network.GetLayer(3)->GetNumNeurons());

    // Each substitution runs over the whole text as the earlier ones left it.
    auto sizesAndName = [&](std::string text) {
        if (language == Cpp) {
            // ISO C++ has no arrays of no elements: where a layer has no
            // neurons the arrays, and the parameters of Recall, are declared
            // with one. The size constants and the loops keep the true
            // counts, so that element is never read.
            for (const auto& [bound, count] :
                 {std::pair{"[ NUMINPUTS ]", nI}, std::pair{"[ NUMEVOLVING ]", nE}, std::pair{"[ NUMOUTPUTS ]", nO}})
                if (count == "0") text = TStringTools::FindAndReplace(std::move(text), bound, "[ 1 ]");
        }
        text = TStringTools::FindAndReplace(std::move(text), "NUMINPUTS", nI);
        text = TStringTools::FindAndReplace(std::move(text), "NUMEVOLVING", nE);
        text = TStringTools::FindAndReplace(std::move(text), "NUMOUTPUTS", nO);
        return TStringTools::FindAndReplace(std::move(text), "CLASSNAME", className);
    };
    Files files = FileNames(className, language);
    // Without inputs every node matches the (empty) input exactly: as in the
    // toolbox its distance is 0.0, and node 0 wins, where the guard for a sum
    // of 0 would let no node win.
    std::string code =
        TStringTools::FindAndReplace(CodeTemplate(language), "ZEROSUMDISTANCE", nI == "0" ? "0.0" : "1.0");
    code = sizesAndName(std::move(code));
    code = TStringTools::FindAndReplace(std::move(code), "INPUTTOEVOLVINGWEIGHTS", std::move(I));
    code = TStringTools::FindAndReplace(std::move(code), "EVOLVINGTOOUTPUTWEIGHTS", std::move(E));

    if (language == Cpp) {
        std::string upper = className;
        TStringTools::ToUpper(upper);
        std::string header = CppHeaderTemplate;
        header = sizesAndName(TStringTools::FindAndReplace(std::move(header), "CLASSNAMEUPPER", upper));
        files.Header = std::move(header);
    }
    if (language == Python) {
        // Every "{" becomes "[", then every "}" "]": one character for one,
        // so done in place.
        for (char& c : code) {
            if (c == '{')
                c = '[';
            else if (c == '}')
                c = ']';
        }
    }
    files.Code = std::move(code);
    return files;
}
