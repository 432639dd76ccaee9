#pragma once
namespace plat {
class Http {
public:
    virtual ~Http() = default;
};
}  // namespace plat
