object f_info: Tf_info
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Object Info'
  ClientHeight = 329
  ClientWidth = 604
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Button1: TButton
    Left = 8
    Top = 8
    Width = 105
    Height = 25
    Caption = 'Object Text'
    TabOrder = 0
    OnClick = Button1Click
  end
  object Button2: TButton
    Left = 8
    Top = 37
    Width = 105
    Height = 25
    Caption = 'Object Names'
    TabOrder = 1
    OnClick = Button2Click
  end
  object Button3: TButton
    Left = 8
    Top = 66
    Width = 105
    Height = 25
    Caption = 'Databases'
    TabOrder = 2
    OnClick = Button3Click
  end
  object Button4: TButton
    Left = 8
    Top = 95
    Width = 105
    Height = 25
    Caption = 'Users'
    TabOrder = 3
    OnClick = Button4Click
  end
  object Button5: TButton
    Left = 8
    Top = 124
    Width = 105
    Height = 25
    Caption = 'Groups'
    TabOrder = 4
    OnClick = Button5Click
  end
  object Button6: TButton
    Left = 8
    Top = 153
    Width = 105
    Height = 25
    Caption = 'System Datatypes'
    TabOrder = 5
    OnClick = Button6Click
  end
  object Button7: TButton
    Left = 8
    Top = 182
    Width = 105
    Height = 25
    Caption = 'User Datatypes'
    TabOrder = 6
    OnClick = Button7Click
  end
  object Button9: TButton
    Left = 8
    Top = 211
    Width = 105
    Height = 25
    Caption = 'Segment Names'
    TabOrder = 7
    OnClick = Button9Click
  end
  object Button8: TButton
    Left = 8
    Top = 240
    Width = 105
    Height = 25
    Caption = 'Index Names'
    TabOrder = 8
    OnClick = Button8Click
  end
  object Button10: TButton
    Left = 8
    Top = 269
    Width = 105
    Height = 25
    Caption = 'Index Columns'
    TabOrder = 9
    OnClick = Button10Click
  end
  object lb_objects: TListBox
    Left = 120
    Top = 8
    Width = 177
    Height = 313
    ItemHeight = 13
    TabOrder = 10
  end
  object m_text: TMemo
    Left = 304
    Top = 8
    Width = 292
    Height = 281
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Courier New'
    Font.Style = []
    ParentFont = False
    ScrollBars = ssBoth
    WordWrap = False
    TabOrder = 11
  end
  object btn_close: TButton
    Left = 521
    Top = 296
    Width = 75
    Height = 25
    Caption = 'Close'
    ModalResult = 1
    TabOrder = 12
  end
  object info: TCTLibObjInfo
    DbName = 'db'
    Monitor = True
    MsgDialogs = [mdEnhMsg, mdEnhErr]
    ShowDbMessages = [smDbMsg, smDbErr]
  end
  object PopupMenu1: TPopupMenu
    object Procedures1: TMenuItem
      Caption = 'Procedures'
      OnClick = Procedures1Click
    end
    object Views1: TMenuItem
      Caption = 'Views'
      OnClick = Views1Click
    end
    object Triggers1: TMenuItem
      Caption = 'Triggers'
      OnClick = Triggers1Click
    end
    object UserTables1: TMenuItem
      Caption = 'User Tables'
      OnClick = UserTables1Click
    end
    object SystemTables1: TMenuItem
      Caption = 'System Tables'
      OnClick = SystemTables1Click
    end
    object Rules1: TMenuItem
      Caption = 'Rules'
      OnClick = Rules1Click
    end
  end
end
