// A small world that exercises every record class and every shape the save
// reader must accept: null members, objects shared between records, a
// dictionary that never held anything next to one that was emptied, lists
// with spare capacity, non-ASCII journal text, and a list or array root.
using System;
using System.Collections.Generic;
using System.Reflection;
using QVTPC;

public static class Sample
{
    static void Set(object o, string field, object value)
    {
        for (Type t = o.GetType(); t != null; t = t.BaseType)
        {
            FieldInfo f = t.GetField(field, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly);
            if (f != null) { f.SetValue(o, value); return; }
        }
        throw new ArgumentException("no field " + field + " on " + o.GetType());
    }

    static ObjSerializeblePosition Pose(float x, float y, float z, float rx, float ry, float rz)
    {
        return new ObjSerializeblePosition { _posX = x, _posY = y, _posZ = z, _rotX = rx, _rotY = ry, _rotZ = rz };
    }

    static T Record<T>(int id, int prefub, ObjSerializeblePosition pose) where T : BaseTPCGameObject, new()
    {
        var r = new T();
        Set(r, "_uniqID", id);
        Set(r, "_prefubID", prefub);
        Set(r, "_serializeblePosition", pose);
        return r;
    }

    static AIJobData Job(AIJobTypes type, int target, bool useRot, ObjSerializeblePosition pos)
    {
        var j = new AIJobData();
        Set(j, "_jobType", type);
        Set(j, "_targetID", target);
        Set(j, "_useTargetRot", useRot);
        Set(j, "_position", pos);
        return j;
    }

    static void Container(ContainerObject c, List<int> inventory, Dictionary<CollectebleObjects.Types, int> goods)
    {
        Set(c, "_inventory", inventory);
        Set(c, "_collectebleInventar", goods);
    }

    static void Life(LifeObject l, Dictionary<LifeObject.SpecifedParams, float> p, bool god, LifeObject.FightingStates fight)
    {
        Set(l, "_specifidParams", p);
        Set(l, "GodMode", god);
        Set(l, "_currentFightState", fight);
    }

    public static object Build(bool arrayRoot)
    {
        var records = new List<BaseTPCGameObject>();

        // 0: the player, carrying a sword (10) and food (11), sword equipped.
        var player = Record<HumanoidObject>(0, 0, Pose(12.5f, 0.1f, -3.25f, 0f, 271.5f, 0f));
        var inv = new List<int>();
        inv.Add(11);
        inv.Insert(0, 10);
        var gold = new Dictionary<CollectebleObjects.Types, int>();
        gold[CollectebleObjects.Types.golds] = 120;
        gold[CollectebleObjects.Types.arrows] = 30;
        Container(player, inv, gold);
        var pp = new Dictionary<LifeObject.SpecifedParams, float>();
        pp[LifeObject.SpecifedParams.hunger] = 0.1f;
        pp[LifeObject.SpecifedParams.currentHealth] = 87.33333f;
        pp[LifeObject.SpecifedParams.expirence] = 1234567.9f;
        pp[LifeObject.SpecifedParams.strength] = 1e-7f;
        pp[LifeObject.SpecifedParams.energy] = -0.0f;
        pp[LifeObject.SpecifedParams.height] = 3.4e38f;
        Life(player, pp, false, LifeObject.FightingStates.none);
        Set(player, "_currentInterObject", -1);
        Set(player, "_currentInterInteractionHum", InteractiveObject.InteractionType.none);
        var eq = new Dictionary<HumanoidObject.EquipTypes, int>();
        eq[HumanoidObject.EquipTypes.meleeOneHand] = 10;
        eq[HumanoidObject.EquipTypes.none] = -1;
        Set(player, "_equipedAmmos", eq);
        var kb = new HumAIKnowelegeBase();
        kb.activeQuests = new List<int> { 1, 3 };
        kb.completedQuests = new List<int>();
        kb.completedDialogs = new List<int> { 7 };
        kb.journalLogs = new List<HumAIKnowelegeBase.JournalLog>
        {
            new HumAIKnowelegeBase.JournalLog { target = 5, message = "Привет, путник — ¡hola! 你好 🐺 \"quoted\"\n" },
            new HumAIKnowelegeBase.JournalLog { target = 4, message = null },
        };
        Set(kb, "_activeAiTemplates", new HumAIKnowelegeBase.HumAITemplates[0]);
        Set(kb, "_ownObjects", new List<int> { 5 });
        Set(kb, "_currentAIJob", Job(AIJobTypes.none, -1, false, null));
        Set(kb, "_aiJobsList", new List<AIJobData>());
        Set(kb, "_homePositionRandom", 5f);
        Set(kb, "_homePosition", Pose(12.5f, 0.1f, -3.25f, 0f, 271.5f, 0f));
        Set(kb, "_lastUsedObjects", new List<int> { 5, 4 });
        Set(player, "_humAiKnowelegeBase", kb);
        records.Add(player);

        // 1: a trader asleep in the bed (5); nulls where older saves had them.
        var npcPose = Pose(40f, 2f, 41f, 0f, 90f, 0f);
        var npc = Record<HumanoidObject>(1, 4, npcPose);
        var emptied = new Dictionary<CollectebleObjects.Types, int>();
        emptied[CollectebleObjects.Types.bolts] = 3;
        emptied.Remove(CollectebleObjects.Types.bolts);
        Container(npc, new List<int>(), emptied);
        Life(npc, new Dictionary<LifeObject.SpecifedParams, float>(), true, LifeObject.FightingStates.melee);
        Set(npc, "_currentInterObject", 5);
        Set(npc, "_currentInterInteractionHum", InteractiveObject.InteractionType.sleepToNight);
        Set(npc, "_equipedAmmos", new Dictionary<HumanoidObject.EquipTypes, int>());
        var nkb = new HumAIKnowelegeBase();
        var shared = new List<int> { 2, 4, 6 };
        nkb.activeQuests = null;
        nkb.completedQuests = shared;
        nkb.completedDialogs = shared;
        nkb.journalLogs = null;
        Set(nkb, "_activeAiTemplates", new[] { HumAIKnowelegeBase.HumAITemplates.trading, HumAIKnowelegeBase.HumAITemplates.strengthTeacher });
        Set(nkb, "_ownObjects", new List<int> { 5, 4 });
        Set(nkb, "_currentAIJob", null);
        Set(nkb, "_aiJobsList", new List<AIJobData>
        {
            Job(AIJobTypes.sleep, 5, false, null),
            Job(AIJobTypes.moveTo, -1, true, Pose(1f, 2f, 3f, 0f, 45f, 0f)),
            Job(AIJobTypes.goToHunting, -1, false, npcPose),
        });
        Set(nkb, "_homePositionRandom", 7.5f);
        Set(nkb, "_homePosition", npcPose);
        Set(nkb, "_lastUsedObjects", null);
        Set(npc, "_humAiKnowelegeBase", nkb);
        records.Add(npc);

        // 2, 3: animals.
        var wolf = Record<AllEatAnimalObj>(2, 3001, Pose(-10f, 0f, 5f, 0f, 12f, 0f));
        Container(wolf, new List<int>(), null);
        var wp = new Dictionary<LifeObject.SpecifedParams, float>();
        wp[LifeObject.SpecifedParams.currentHealth] = 25f;
        Life(wolf, wp, false, LifeObject.FightingStates.none);
        Set(wolf, "_homePosX", -10f);
        Set(wolf, "_homePosY", 0f);
        Set(wolf, "_homePosZ", 5.125f);
        records.Add(wolf);
        var golem = Record<ArmoredMonsterObject>(3, 6001, Pose(100f, 5f, 100f, 0f, 180f, 0f));
        Container(golem, new List<int>(), new Dictionary<CollectebleObjects.Types, int>());
        Life(golem, new Dictionary<LifeObject.SpecifedParams, float>(), false, LifeObject.FightingStates.melee);
        Set(golem, "_homePosX", 100f);
        Set(golem, "_homePosY", 5f);
        Set(golem, "_homePosZ", 100f);
        records.Add(golem);

        // 4: a locked chest holding an equipable item (12), opened by key 13.
        var chest = Record<LockedContainerObj>(4, 5002, Pose(3f, 0f, 3f, 0f, 0f, 0f));
        Container(chest, new List<int> { 12 }, new Dictionary<CollectebleObjects.Types, int> { { CollectebleObjects.Types.golds, 15 } });
        Set(chest, "_keyId", 13);
        Set(chest, "_consumeKey", true);
        records.Add(chest);

        records.Add(Record<BedRepairIntrObj>(5, 5000, Pose(41f, 2f, 41f, 0f, 90f, 0f)));
        records.Add(Record<HouseObject>(6, 8000, null));
        var arena = Record<ArenaObject>(7, -1, null);
        arena.State = ArenaStates.inProgress;
        arena.Fighters = new List<int> { 0, 1 };
        records.Add(arena);
        var quest = Record<KillQuestHandlerObject>(8, -1, Pose(0f, 0f, 0f, 0f, 0f, 0f));
        Set(quest, "_targetIds", new[] { 2, 3 });
        Set(quest, "_targetQuest", 4);
        records.Add(quest);
        var clock = Record<WeatherObject>(9, -1, null);
        Set(clock, "_currentTime", 637500123456789012L);
        records.Add(clock);

        records.Add(Record<WeaponObject>(10, 2001, null));
        records.Add(Record<FoodObject>(11, 4000, null));
        records.Add(Record<EquipebleObject>(12, 2007, null));
        records.Add(Record<NoTradebleObject>(13, 7000, Pose(2f, 0f, 2f, 10f, 20f, 30f)));
        var pile = Record<CollectebleObjects>(14, 1001, Pose(-1f, 0f, -1f, 0f, 0f, 0f));
        Set(pile, "_type", CollectebleObjects.Types.arrows);
        Set(pile, "_count", 50);
        records.Add(pile);
        var groundPose = Pose(7f, 0.5f, 7f, 359.99f, 0.01f, 180f);
        records.Add(Record<TakebleObject>(15, 7002, groundPose));
        records.Add(Record<WeaponObject>(16, 2001, groundPose));

        // Plain base classes also occur as records.
        records.Add(Record<InteractiveObject>(17, 5004, Pose(1f, 1f, 1f, 0f, 0f, 0f)));
        var box = Record<ContainerObject>(18, 5003, Pose(1f, 1f, 2f, 0f, 0f, 0f));
        Container(box, null, null);
        records.Add(box);
        var being = Record<LifeObject>(19, 3002, Pose(1f, 1f, 3f, 0f, 0f, 0f));
        Container(being, new List<int>(), null);
        Life(being, null, false, LifeObject.FightingStates.shoot);
        records.Add(being);
        var beast = Record<Animals>(20, 3000, Pose(1f, 1f, 4f, 0f, 0f, 0f));
        Container(beast, new List<int>(), null);
        Life(beast, new Dictionary<LifeObject.SpecifedParams, float>(), false, LifeObject.FightingStates.none);
        records.Add(beast);
        records.Add(Record<BaseTPCGameObject>(21, -1, null));
        records.Add(Record<TakebleObject>(9999, 7002, Pose(9f, 9f, 9f, 0f, 0f, 0f)));

        if (arrayRoot) return records.ToArray();
        return records;
    }
}
