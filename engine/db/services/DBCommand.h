#pragma once
// A queued write: the service's write statement and copies of up to ten arguments, bound in order
// when the write thread executes it.
#include <cstdint>
#include <type_traits>

#include "cx/Format.h"
#include "cx/String.h"
#include "cx/log/Levels.h"
#include "engine/db/services/DBBaseStatement.h"
#include "engine/db/services/IDBCommand.h"
#include "engine/support/EngineLog.h"

namespace TQ {

namespace CommandBind {

inline CX::Status Bind(DBBaseStatement& statement, int index, const CX::WString& value)
{
    return statement.BindWText2(index, value);
}
inline CX::Status Bind(DBBaseStatement& statement, int index, double value)
{
    return statement.BindDouble(index, value);
}
// Integers, booleans and enumerations, sign-extended.
template <class T>
requires(std::is_integral_v<T> || std::is_enum_v<T>) CX::Status Bind(DBBaseStatement& statement, int index, T value)
{
    return statement.BindInt(index, static_cast<std::int64_t>(value));
}

}  // namespace CommandBind

template <class Stmt, class A1 = CX::_EmptyType, class A2 = CX::_EmptyType, class A3 = CX::_EmptyType,
          class A4 = CX::_EmptyType, class A5 = CX::_EmptyType, class A6 = CX::_EmptyType, class A7 = CX::_EmptyType,
          class A8 = CX::_EmptyType, class A9 = CX::_EmptyType, class A10 = CX::_EmptyType>
class DBCommand final : public IDBCommand {
public:
    explicit DBCommand(Stmt* statement, A1 a1 = {}, A2 a2 = {}, A3 a3 = {}, A4 a4 = {}, A5 a5 = {}, A6 a6 = {},
                       A7 a7 = {}, A8 a8 = {}, A9 a9 = {}, A10 a10 = {})
        : statement_(statement),
          a1_(std::move(a1)),
          a2_(std::move(a2)),
          a3_(std::move(a3)),
          a4_(std::move(a4)),
          a5_(std::move(a5)),
          a6_(std::move(a6)),
          a7_(std::move(a7)),
          a8_(std::move(a8)),
          a9_(std::move(a9)),
          a10_(std::move(a10))
    {}

    CX::Status Execute() override
    {
        int index = 0;
        CX::Status result;
        (void)(BindNext(a1_, index, result) && BindNext(a2_, index, result) && BindNext(a3_, index, result) &&
               BindNext(a4_, index, result) && BindNext(a5_, index, result) && BindNext(a6_, index, result) &&
               BindNext(a7_, index, result) && BindNext(a8_, index, result) && BindNext(a9_, index, result) &&
               BindNext(a10_, index, result));
        if (result.IsOk()) {
            int rc = statement_->Step();
            if (rc != kDone) result = statement_->Failure("step", rc);
        }
        CX::Status reset = statement_->Reset();
        if (result.IsOk()) result = reset;
        if (result.IsError())
            EngineLog::Write(CX::Log::LevelError, "IDBCommand", "Query error {1}:{2} for {3}", result.code,
                             result.message, statement_->Name());
        return result;
    }

    void Release() override { delete this; }

private:
    static constexpr int kDone = 101;

    template <class T>
    bool BindNext(const T& value, int& index, CX::Status& result)
    {
        if constexpr (std::is_same_v<T, CX::_EmptyType>) {
            return true;
        } else {
            result = CommandBind::Bind(*statement_, ++index, value);
            return result.IsOk();
        }
    }

    Stmt* statement_;
    [[no_unique_address]] A1 a1_;
    [[no_unique_address]] A2 a2_;
    [[no_unique_address]] A3 a3_;
    [[no_unique_address]] A4 a4_;
    [[no_unique_address]] A5 a5_;
    [[no_unique_address]] A6 a6_;
    [[no_unique_address]] A7 a7_;
    [[no_unique_address]] A8 a8_;
    [[no_unique_address]] A9 a9_;
    [[no_unique_address]] A10 a10_;
};

}  // namespace TQ
