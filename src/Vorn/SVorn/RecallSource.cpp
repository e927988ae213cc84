#include "Vorn/SVorn/RecallSource.h"

#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "Portable/System.h"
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

// A placeholder of the templates and the text that stands for it.
struct Placeholder {
    const char* name;
    std::string_view text;
};

// `text` with every placeholder filled in one pass: at each place the first
// of `placeholders` that stands there is replaced, and what is put in is
// never read again, so a class name that holds a placeholder's name stays
// as it is typed. A placeholder that begins another must come before it.
std::string Fill(std::string_view text, const std::vector<Placeholder>& placeholders) {
    std::size_t size = text.size();
    for (const Placeholder& p : placeholders) size += p.text.size();
    std::string result;
    result.reserve(size);
    std::size_t from = 0;  // start of the text not yet copied
    for (std::size_t at = 0; at < text.size();) {
        const Placeholder* found = nullptr;
        for (const Placeholder& p : placeholders) {
            if (text.compare(at, std::char_traits<char>::length(p.name), p.name) == 0) {
                found = &p;
                break;
            }
        }
        if (!found) {
            ++at;
            continue;
        }
        result.append(text, from, at - from);
        result.append(found->text);
        at += std::char_traits<char>::length(found->name);
        from = at;
    }
    result.append(text, from, std::string_view::npos);
    return result;
}

// Names a class cannot take, per language: the reserved words, the names
// the class's code gives another meaning (its members, and what it takes
// from the library), and the names the language's tools hold before the
// class is read. Only lists the tools close are taken: what a third-party
// module or a PHP extension php-cli does not load by default adds cannot be
// known here.
const std::set<std::string>& ReservedNames(TRecallSource::Language language) {
    // The keywords up to C++20, with the alternative tokens; the members,
    // which C++ forbids to share the class's name (Satlin and Recall would
    // be constructors); the library names the code uses. Then the names the
    // compiler, <cmath> and <cstdlib> (which <cmath> draws in) define as
    // macros, the compiler's own in its default mode among them ("linux"),
    // and a few that <cmath> may define; then the types and templates that
    // stand at global scope, where the class is declared, or in std, where
    // the code's "using namespace std" makes the class's name ambiguous.
    // Both taken from g++ and libstdc++; the tests check them against the
    // installed compiler. Packed by hand: the formatter would give each word
    // a line of its own.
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
        "BIG_ENDIAN", "BYTE_ORDER", "EXIT_FAILURE", "EXIT_SUCCESS", "FD_CLR", "FD_ISSET", "FD_SET", "FD_SETSIZE",
        "FD_ZERO", "FP_FAST_FMA", "FP_FAST_FMAF", "FP_FAST_FMAL", "FP_ILOGB0", "FP_ILOGBNAN", "FP_INFINITE",
        "FP_INT_DOWNWARD", "FP_INT_TONEAREST", "FP_INT_TONEARESTFROMZERO", "FP_INT_TOWARDZERO", "FP_INT_UPWARD",
        "FP_LLOGB0", "FP_LLOGBNAN", "FP_NAN", "FP_NORMAL", "FP_SUBNORMAL", "FP_ZERO", "HUGE_VAL", "HUGE_VALF",
        "HUGE_VALL", "HUGE_VAL_F128", "HUGE_VAL_F32", "HUGE_VAL_F32X", "HUGE_VAL_F64", "HUGE_VAL_F64X", "INFINITY",
        "LITTLE_ENDIAN", "MATH_ERREXCEPT", "MATH_ERRNO", "MAXFLOAT", "MB_CUR_MAX", "M_1_PI", "M_1_PIf", "M_1_PIf128",
        "M_1_PIf32", "M_1_PIf32x", "M_1_PIf64", "M_1_PIf64x", "M_1_PIl", "M_2_PI", "M_2_PIf", "M_2_PIf128",
        "M_2_PIf32", "M_2_PIf32x", "M_2_PIf64", "M_2_PIf64x", "M_2_PIl", "M_2_SQRTPI", "M_2_SQRTPIf", "M_2_SQRTPIf128",
        "M_2_SQRTPIf32", "M_2_SQRTPIf32x", "M_2_SQRTPIf64", "M_2_SQRTPIf64x", "M_2_SQRTPIl", "M_E", "M_Ef", "M_Ef128",
        "M_Ef32", "M_Ef32x", "M_Ef64", "M_Ef64x", "M_El", "M_LN10", "M_LN10f", "M_LN10f128", "M_LN10f32", "M_LN10f32x",
        "M_LN10f64", "M_LN10f64x", "M_LN10l", "M_LN2", "M_LN2f", "M_LN2f128", "M_LN2f32", "M_LN2f32x", "M_LN2f64",
        "M_LN2f64x", "M_LN2l", "M_LOG10E", "M_LOG10Ef", "M_LOG10Ef128", "M_LOG10Ef32", "M_LOG10Ef32x", "M_LOG10Ef64",
        "M_LOG10Ef64x", "M_LOG10El", "M_LOG2E", "M_LOG2Ef", "M_LOG2Ef128", "M_LOG2Ef32", "M_LOG2Ef32x", "M_LOG2Ef64",
        "M_LOG2Ef64x", "M_LOG2El", "M_PI", "M_PI_2", "M_PI_2f", "M_PI_2f128", "M_PI_2f32", "M_PI_2f32x", "M_PI_2f64",
        "M_PI_2f64x", "M_PI_2l", "M_PI_4", "M_PI_4f", "M_PI_4f128", "M_PI_4f32", "M_PI_4f32x", "M_PI_4f64",
        "M_PI_4f64x", "M_PI_4l", "M_PIf", "M_PIf128", "M_PIf32", "M_PIf32x", "M_PIf64", "M_PIf64x", "M_PIl",
        "M_SQRT1_2", "M_SQRT1_2f", "M_SQRT1_2f128", "M_SQRT1_2f32", "M_SQRT1_2f32x", "M_SQRT1_2f64", "M_SQRT1_2f64x",
        "M_SQRT1_2l", "M_SQRT2", "M_SQRT2f", "M_SQRT2f128", "M_SQRT2f32", "M_SQRT2f32x", "M_SQRT2f64", "M_SQRT2f64x",
        "M_SQRT2l", "NAN", "NFDBITS", "NULL", "PDP_ENDIAN", "RAND_MAX", "SNAN", "SNANF", "SNANF128", "SNANF32",
        "SNANF32X", "SNANF64", "SNANF64X", "SNANL", "WCONTINUED", "WEXITED", "WEXITSTATUS", "WIFCONTINUED",
        "WIFEXITED", "WIFSIGNALED", "WIFSTOPPED", "WNOHANG", "WNOWAIT", "WSTOPPED", "WSTOPSIG", "WTERMSIG",
        "WUNTRACED", "alloca", "be16toh", "be32toh", "be64toh", "htobe16", "htobe32", "htobe64", "htole16", "htole32",
        "htole64", "issubnormal", "le16toh", "le32toh", "le64toh", "linux", "math_errhandling", "unix",
        "add_const", "add_const_t", "add_cv", "add_cv_t", "add_lvalue_reference", "add_lvalue_reference_t",
        "add_pointer", "add_pointer_t", "add_rvalue_reference", "add_rvalue_reference_t", "add_volatile",
        "add_volatile_t", "aligned_storage", "aligned_storage_t", "aligned_union", "aligned_union_t", "alignment_of",
        "back_insert_iterator", "bidirectional_iterator_tag", "blkcnt64_t", "blkcnt_t", "blksize_t", "bool_constant",
        "byte", "caddr_t", "char_traits", "clock_t", "clockid_t", "common_type", "common_type_t", "comparison_fn_t",
        "conditional", "conditional_t", "conjunction", "daddr_t", "decay", "decay_t", "dev_t", "disjunction", "div_t",
        "double_t", "drand48_data", "enable_if", "enable_if_t", "extent", "false_type", "fd_mask", "fd_set",
        "float_denorm_style", "float_round_style", "float_t", "forward_iterator_tag", "front_insert_iterator",
        "fsblkcnt64_t", "fsblkcnt_t", "fsfilcnt64_t", "fsfilcnt_t", "fsid_t", "gid_t",
        "has_unique_object_representations", "has_virtual_destructor", "id_t", "in_place_index_t", "in_place_t",
        "in_place_type_t", "index_sequence", "index_sequence_for", "ino64_t", "ino_t", "input_iterator_tag",
        "insert_iterator", "int16_t", "int32_t", "int64_t", "int8_t", "integer_sequence", "integral_constant",
        "invoke_result", "invoke_result_t", "is_abstract", "is_aggregate", "is_arithmetic", "is_array",
        "is_assignable", "is_base_of", "is_class", "is_compound", "is_const", "is_constructible", "is_convertible",
        "is_copy_assignable", "is_copy_constructible", "is_default_constructible", "is_destructible", "is_empty",
        "is_enum", "is_final", "is_floating_point", "is_function", "is_fundamental", "is_integral", "is_invocable",
        "is_invocable_r", "is_literal_type", "is_lvalue_reference", "is_member_function_pointer",
        "is_member_object_pointer", "is_member_pointer", "is_move_assignable", "is_move_constructible",
        "is_nothrow_assignable", "is_nothrow_constructible", "is_nothrow_copy_assignable",
        "is_nothrow_copy_constructible", "is_nothrow_default_constructible", "is_nothrow_destructible",
        "is_nothrow_invocable", "is_nothrow_invocable_r", "is_nothrow_move_assignable",
        "is_nothrow_move_constructible", "is_nothrow_swappable", "is_nothrow_swappable_with", "is_null_pointer",
        "is_object", "is_pod", "is_pointer", "is_polymorphic", "is_reference", "is_rvalue_reference", "is_same",
        "is_scalar", "is_signed", "is_standard_layout", "is_swappable", "is_swappable_with", "is_trivial",
        "is_trivially_assignable", "is_trivially_constructible", "is_trivially_copy_assignable",
        "is_trivially_copy_constructible", "is_trivially_copyable", "is_trivially_default_constructible",
        "is_trivially_destructible", "is_trivially_move_assignable", "is_trivially_move_constructible", "is_union",
        "is_unsigned", "is_void", "is_volatile", "istreambuf_iterator", "iterator", "iterator_traits", "key_t",
        "ldiv_t", "lldiv_t", "locale_t", "loff_t", "make_index_sequence", "make_integer_sequence", "make_signed",
        "make_signed_t", "make_unsigned", "make_unsigned_t", "mode_t", "move_iterator", "negation", "nlink_t",
        "nullptr_t", "numeric_limits", "off64_t", "off_t", "ostreambuf_iterator", "output_iterator_tag", "pair",
        "pid_t", "piecewise_construct_t", "pointer_traits", "pthread_attr_t", "pthread_barrier_t",
        "pthread_barrierattr_t", "pthread_cond_t", "pthread_condattr_t", "pthread_key_t", "pthread_mutex_t",
        "pthread_mutexattr_t", "pthread_once_t", "pthread_rwlock_t", "pthread_rwlockattr_t", "pthread_spinlock_t",
        "pthread_t", "ptrdiff_t", "quad_t", "random_access_iterator_tag", "random_data", "rank", "reference_wrapper",
        "register_t", "remove_all_extents", "remove_all_extents_t", "remove_const", "remove_const_t", "remove_cv",
        "remove_cv_t", "remove_extent", "remove_extent_t", "remove_pointer", "remove_pointer_t", "remove_reference",
        "remove_reference_t", "remove_volatile", "remove_volatile_t", "result_of", "result_of_t", "reverse_iterator",
        "sigset_t", "size_t", "ssize_t", "suseconds_t", "time_t", "timer_t", "timespec", "timeval", "true_type",
        "tuple", "tuple_element", "tuple_element_t", "tuple_size", "u_char", "u_int", "u_int16_t", "u_int32_t",
        "u_int64_t", "u_int8_t", "u_long", "u_quad_t", "u_short", "uid_t", "uint", "ulong", "underlying_type",
        "underlying_type_t", "useconds_t", "ushort", "void_t"};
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
    // The keywords (the soft ones may name a class) and the built-in
    // functions the class calls, which a class of that name would hide. Then
    // the modules the interpreter has built in or frozen, which "import" finds
    // before the class's file, and those it has loaded by the time a program
    // starts (among them the program itself as __main__, and what site loads),
    // which "import" hands out without looking for a file; and __future__,
    // whose import is a compiler directive. As Debian's python3 lists them:
    // the tests check them against the installed one. A module from the
    // library's folders comes after the class's file and may share its name.
    // clang-format off
    static const std::set<std::string> python = {
        "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
        "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
        "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield", "abs", "range",
        "__future__", "__main__", "_distutils_hack", "encodings", "sitecustomize",
        "__hello__", "__hello_alias__", "__hello_only__", "__phello__", "__phello_alias__", "_abc", "_ast", "_bisect",
        "_blake2", "_codecs", "_collections", "_collections_abc", "_csv", "_datetime", "_elementtree",
        "_frozen_importlib", "_frozen_importlib_external", "_functools", "_heapq", "_imp", "_io", "_locale", "_md5",
        "_opcode", "_operator", "_pickle", "_posixsubprocess", "_random", "_sha1", "_sha256", "_sha3", "_sha512",
        "_signal", "_sitebuiltins", "_socket", "_sre", "_stat", "_statistics", "_string", "_struct", "_symtable",
        "_thread", "_tokenize", "_tracemalloc", "_warnings", "_weakref", "abc", "array", "atexit", "binascii",
        "builtins", "cmath", "codecs", "errno", "faulthandler", "fcntl", "gc", "genericpath", "grp", "io", "itertools",
        "marshal", "math", "ntpath", "os", "posix", "posixpath", "pwd", "pyexpat", "runpy", "select", "site", "spwd",
        "stat", "sys", "syslog", "time", "unicodedata", "xxsubtype", "zipimport", "zlib"};
    // In lower case: PHP compares them without regard to case. The keywords,
    // the names reserved for types, and the two methods, which the method
    // named like the class would declare again. Then the classes, interfaces
    // and traits that php declares at start-up: its own, and those of the
    // extensions Debian's php-cli loads by default (pdo, ffi, fileinfo, phar,
    // shmop, sockets, sysvmsg, sysvsem, sysvshm, tokenizer), as Debian's php
    // lists them; the tests check them against the installed one. An
    // extension loaded beyond those may declare more.
    static const std::set<std::string> php = {
        "abstract", "and", "array", "as", "break", "callable", "case", "catch", "class", "clone", "const", "continue",
        "declare", "default", "die", "do", "echo", "else", "elseif", "empty", "enddeclare", "endfor", "endforeach",
        "endif", "endswitch", "endwhile", "eval", "exit", "extends", "final", "finally", "fn", "for", "foreach",
        "function", "global", "goto", "if", "implements", "include", "include_once", "instanceof", "insteadof",
        "interface", "isset", "list", "match", "namespace", "new", "or", "print", "private", "protected", "public",
        "readonly", "require", "require_once", "return", "static", "switch", "throw", "trait", "try", "unset", "use",
        "var", "while", "xor", "yield", "bool", "false", "float", "int", "iterable", "mixed", "never", "null",
        "object", "parent", "self", "string", "true", "void", "satlin", "recall",
        "allowdynamicproperties", "appenditerator", "argumentcounterror", "arithmeticerror",
        "arrayaccess", "arrayiterator", "arrayobject", "assertionerror", "attribute", "backedenum",
        "badfunctioncallexception", "badmethodcallexception", "cachingiterator", "callbackfilteriterator",
        "closedgeneratorexception", "closure", "compileerror", "countable", "dateinterval", "dateperiod", "datetime",
        "datetimeimmutable", "datetimeinterface", "datetimezone", "deflatecontext", "directory", "directoryiterator",
        "divisionbyzeroerror", "domainexception", "emptyiterator", "error", "errorexception", "exception", "fiber",
        "fibererror", "filesystemiterator", "filteriterator", "generator", "globiterator", "hashcontext",
        "infiniteiterator", "inflatecontext", "internaliterator", "invalidargumentexception", "iterator",
        "iteratoraggregate", "iteratoriterator", "jsonexception", "jsonserializable", "lengthexception", "libxmlerror",
        "limititerator", "logicexception", "multipleiterator", "norewinditerator", "opensslasymmetrickey",
        "opensslcertificate", "opensslcertificatesigningrequest", "outeriterator", "outofboundsexception",
        "outofrangeexception", "overflowexception", "parentiterator", "parseerror", "php_user_filter",
        "rangeexception", "recursivearrayiterator", "recursivecachingiterator", "recursivecallbackfilteriterator",
        "recursivedirectoryiterator", "recursivefilteriterator", "recursiveiterator", "recursiveiteratoriterator",
        "recursiveregexiterator", "recursivetreeiterator", "reflection", "reflectionattribute", "reflectionclass",
        "reflectionclassconstant", "reflectionenum", "reflectionenumbackedcase", "reflectionenumunitcase",
        "reflectionexception", "reflectionextension", "reflectionfiber", "reflectionfunction",
        "reflectionfunctionabstract", "reflectiongenerator", "reflectionintersectiontype", "reflectionmethod",
        "reflectionnamedtype", "reflectionobject", "reflectionparameter", "reflectionproperty", "reflectionreference",
        "reflectiontype", "reflectionuniontype", "reflectionzendextension", "reflector", "regexiterator",
        "returntypewillchange", "runtimeexception", "seekableiterator", "sensitiveparameter",
        "sensitiveparametervalue", "serializable", "sessionhandler", "sessionhandlerinterface", "sessionidinterface",
        "sessionupdatetimestamphandlerinterface", "sodiumexception", "spldoublylinkedlist", "splfileinfo",
        "splfileobject", "splfixedarray", "splheap", "splmaxheap", "splminheap", "splobjectstorage", "splobserver",
        "splpriorityqueue", "splqueue", "splstack", "splsubject", "spltempfileobject", "stdclass", "stringable",
        "throwable", "traversable", "typeerror", "underflowexception", "unexpectedvalueexception",
        "unhandledmatcherror", "unitenum", "valueerror", "weakmap", "weakreference",
        "addressinfo", "ffi", "finfo", "pdo", "pdoexception", "pdorow", "pdostatement", "phar", "phardata",
        "pharexception", "pharfileinfo", "phptoken", "shmop", "socket", "sysvmessagequeue", "sysvsemaphore",
        "sysvsharedmemory"};
    // clang-format on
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
        // "_MATH_H".
        return name[0] == '_' || name.find("__") != std::string::npos;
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
    // The current folder must hold every file the class gives: those written
    // here, and the one the language's compiler always writes beside them,
    // Java's "<class>.class". A C++ or C# build names its own products, and
    // Python skips its byte-code cache where the name does not fit.
    if (valid) {
        std::size_t longest = FileNames(className, language).CodeFile.size();
        if (language == Java) longest = className.size() + std::char_traits<char>::length(".class");
        const long limit = Portable::NameLimit(".");
        valid = limit <= 0 || longest <= static_cast<std::size_t>(limit);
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
    std::string upper = className;
    TStringTools::ToUpper(upper);

    std::vector<Placeholder> placeholders;
    if (language == Cpp) {
        // ISO C++ has no arrays of no elements: where a layer has no
        // neurons the arrays, and the parameters of Recall, are declared
        // with one. The size constants and the loops keep the true counts,
        // so that element is never read.
        for (const auto& [bound, count] :
             {std::pair{"[ NUMINPUTS ]", &nI}, std::pair{"[ NUMEVOLVING ]", &nE}, std::pair{"[ NUMOUTPUTS ]", &nO}})
            if (*count == "0") placeholders.push_back({bound, "[ 1 ]"});
    }
    // Without inputs every node matches the (empty) input exactly: as in the
    // toolbox its distance is 0.0, and node 0 wins, where the guard for a sum
    // of 0 would let no node win.
    placeholders.push_back({"ZEROSUMDISTANCE", nI == "0" ? "0.0" : "1.0"});
    placeholders.push_back({"NUMINPUTS", nI});
    placeholders.push_back({"NUMEVOLVING", nE});
    placeholders.push_back({"NUMOUTPUTS", nO});
    // Before CLASSNAME, which begins it.
    placeholders.push_back({"CLASSNAMEUPPER", upper});
    placeholders.push_back({"CLASSNAME", className});
    // The weights last: the header, which holds none, takes all but them
    // (and reserves no room for them).
    placeholders.push_back({"INPUTTOEVOLVINGWEIGHTS", I});
    placeholders.push_back({"EVOLVINGTOOUTPUTWEIGHTS", E});

    Files files = FileNames(className, language);
    std::string code = Fill(CodeTemplate(language), placeholders);
    if (language == Cpp)
        files.Header = Fill(CppHeaderTemplate, std::vector<Placeholder>(placeholders.begin(), placeholders.end() - 2));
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
