// Every world-record class in one include.
#pragma once

#include "core/records/Animals.hpp"
#include "core/records/ArenaObject.hpp"
#include "core/records/BaseTPCGameObject.hpp"
#include "core/records/BedRepairIntrObj.hpp"
#include "core/records/ContainerObject.hpp"
#include "core/records/EquipebleObject.hpp"
#include "core/records/HouseObject.hpp"
#include "core/records/HumanoidObject.hpp"
#include "core/records/InteractiveObject.hpp"
#include "core/records/KillQuestHandlerObject.hpp"
#include "core/records/LifeObject.hpp"
#include "core/records/LockedContainerObj.hpp"
#include "core/records/TakebleObject.hpp"
#include "core/records/WeatherObject.hpp"
