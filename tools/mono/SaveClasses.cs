// The save classes of the world, declared with the same names, namespaces,
// field order and field access as the game's records so that the standard
// binary formatter writes and reads the very streams the game uses. Only
// persisted fields are declared: transient state never reaches a save file.
// Compiled alone into Assembly-CSharp.dll, the library name the game's
// streams carry.
#pragma warning disable 169 // fields are set by the formatter and by reflection
using System;
using System.Collections.Generic;

namespace QVTPC
{
    [Serializable]
    public class ObjSerializeblePosition
    {
        public float _posX;
        public float _posY;
        public float _posZ;
        public float _rotX;
        public float _rotY;
        public float _rotZ;
    }

    [Serializable]
    public class BaseTPCGameObject
    {
        private int _uniqID;
        protected int _prefubID;
        protected ObjSerializeblePosition _serializeblePosition;
    }

    [Serializable]
    public class InteractiveObject : BaseTPCGameObject
    {
        public enum InteractionType
        {
            dialogAnswer01 = 0, dialogAnswer02 = 1, dialogAnswer03 = 2, dialogAnswer04 = 3, dialogAnswer05 = 4,
            none = 101, stopInteraction = 102, sleepToNight = 103, sleepToDay = 104, sleepToRepair = 105,
            tradeContainer = 106, tradeConfirm = 107, askToLearning = 108, askToLearningStrength = 109,
            askToLearningDexterity = 110, dialogInteraction = 111
        }
    }

    [Serializable]
    public class ContainerObject : InteractiveObject
    {
        private List<int> _inventory;
        private Dictionary<CollectebleObjects.Types, int> _collectebleInventar;
    }

    [Serializable]
    public class LifeObject : ContainerObject
    {
        public enum SpecifedParams { hunger = 0, currentHealth = 1, expirence = 2, expPoints = 3, strength = 4, dexterity = 5, height = 6, energy = 8 }
        public enum FightingStates { none = 0, melee = 1, shoot = 2 }

        private Dictionary<SpecifedParams, float> _specifidParams;
        public bool GodMode;
        private FightingStates _currentFightState;
    }

    [Serializable]
    public class HumanoidObject : LifeObject
    {
        public enum EquipTypes { none = -1, meleeOneHand = 0, meleeTwoHand = 1, shield = 2, bow = 3, armor = 4 }

        private int _currentInterObject;
        private InteractiveObject.InteractionType _currentInterInteractionHum;
        private Dictionary<EquipTypes, int> _equipedAmmos;
        private HumAIKnowelegeBase _humAiKnowelegeBase;
    }

    [Serializable]
    public class Animals : LifeObject
    {
        private float _homePosX;
        private float _homePosY;
        private float _homePosZ;
    }

    [Serializable] public class AllEatAnimalObj : Animals { }
    [Serializable] public class ArmoredMonsterObject : Animals { }
    [Serializable] public class TakebleObject : InteractiveObject { }
    [Serializable] public class EquipebleObject : TakebleObject { }
    [Serializable] public class WeaponObject : EquipebleObject { }
    [Serializable] public class FoodObject : TakebleObject { }

    [Serializable]
    public class CollectebleObjects : TakebleObject
    {
        public enum Types { golds = 0, arrows = 5, bolts = 6 }

        private Types _type;
        private int _count;
    }

    [Serializable] public class NoTradebleObject : TakebleObject { }
    [Serializable] public class BedRepairIntrObj : InteractiveObject { }

    public enum ArenaStates { none = 0, initialized = 1, inProgress = 2 }

    [Serializable]
    public class ArenaObject : BaseTPCGameObject
    {
        public ArenaStates State;
        public List<int> Fighters;
    }

    [Serializable]
    public class KillQuestHandlerObject : BaseTPCGameObject
    {
        private int[] _targetIds;
        private int _targetQuest;
    }

    [Serializable]
    public class WeatherObject : BaseTPCGameObject
    {
        private long _currentTime;
    }

    public enum AIJobTypes
    {
        none = 0, attackTarget = 1, sleep = 2, goToHunting = 3, kill = 4, takeItem = 5,
        lootContainer = 6, eat = 7, moveTo = 8, autoActivateDialog = 9
    }

    [Serializable]
    public class AIJobData
    {
        private AIJobTypes _jobType;
        private int _targetID;
        private bool _useTargetRot;
        private ObjSerializeblePosition _position;
    }

    [Serializable]
    public class HumAIKnowelegeBase
    {
        public enum HumAITemplates { strengthTeacher = 0, dexterityTeacher = 1, trading = 2 }

        [Serializable]
        public class JournalLog
        {
            public int target;
            public string message;
        }

        public List<int> activeQuests;
        public List<int> completedQuests;
        public List<int> completedDialogs;
        public List<JournalLog> journalLogs;
        private HumAITemplates[] _activeAiTemplates;
        private List<int> _ownObjects;
        private AIJobData _currentAIJob;
        private List<AIJobData> _aiJobsList;
        private float _homePositionRandom;
        private ObjSerializeblePosition _homePosition;
        private List<int> _lastUsedObjects;
    }
}

[Serializable]
public class HouseObject : QVTPC.BaseTPCGameObject { }

[Serializable]
public class LockedContainerObj : QVTPC.ContainerObject
{
    private int _keyId;
    private bool _consumeKey;
}
