// The headers under test are compiled in the generated units beside this
// file. This one holds what the value types promise at compile time: a copy
// or a move that cannot throw, swap, and a place among Qt's relocatable
// types, so that containers move them as bytes.
#include <labcore/analysisresult.h>
#include <labcore/clotcurve.h>

#include <type_traits>
#include <utility>

namespace {

template<typename T> constexpr bool isFinishedValueType()
{
    using std::swap;
    return std::is_nothrow_default_constructible_v<T> && std::is_nothrow_copy_constructible_v<T>
        && std::is_nothrow_move_constructible_v<T> && std::is_nothrow_copy_assignable_v<T>
        && std::is_nothrow_move_assignable_v<T> && std::is_nothrow_destructible_v<T>
        && noexcept(std::declval<T &>().swap(std::declval<T &>()))
        && noexcept(swap(std::declval<T &>(), std::declval<T &>())) && QTypeInfo<T>::isRelocatable;
}

static_assert(isFinishedValueType<AnalysisResult>());
static_assert(isFinishedValueType<ClotCurve>());
static_assert(QTypeInfo<ClotCurve::Segment>::isRelocatable);

// The shared record is the library's own: a consumer cannot name it.
template<typename T, typename = void> struct namesRecord : std::false_type
{
};
template<typename T>
struct namesRecord<T, std::void_t<decltype(sizeof(typename T::Data))>> : std::true_type
{
};
static_assert(!namesRecord<AnalysisResult>::value);

// Readers of a result cannot throw.
static_assert(noexcept(std::declval<const AnalysisResult &>().value()));
static_assert(noexcept(std::declval<const AnalysisResult &>().isValid()));
static_assert(noexcept(std::declval<const AnalysisResult &>().testFlag(lab::ManualTest)));
static_assert(noexcept(std::declval<const ClotCurve &>().type()));

} // namespace

int main()
{
    return 0;
}
