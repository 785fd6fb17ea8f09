object f_ctlib_message: Tf_ctlib_message
  Left = 290
  Top = 186
  BorderStyle = bsDialog
  Caption = 'CT-Library message'
  ClientHeight = 252
  ClientWidth = 393
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnDeactivate = FormDeactivate
  PixelsPerInch = 96
  TextHeight = 13
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 393
    Height = 29
    EdgeBorders = [ebLeft, ebTop, ebRight, ebBottom]
    EdgeInner = esRaised
    EdgeOuter = esRaised
    Flat = True
    Images = il_msgs
    ParentShowHint = False
    ShowHint = True
    TabOrder = 0
    object btn_copy: TToolButton
      Left = 0
      Top = 0
      Hint = 'Copy'
      ImageIndex = 4
      OnClick = btn_copyClick
    end
    object btn_selectall: TToolButton
      Left = 23
      Top = 0
      Hint = 'Select all'
      ImageIndex = 2
      OnClick = btn_selectallClick
    end
    object btn_print: TToolButton
      Left = 46
      Top = 0
      Hint = 'Print'
      ImageIndex = 1
      OnClick = btn_printClick
    end
  end
  object pn_bottom: TPanel
    Left = 0
    Top = 216
    Width = 393
    Height = 36
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    object btn_close: TButton
      Left = 159
      Top = 7
      Width = 75
      Height = 25
      Cancel = True
      Caption = 'OK'
      ModalResult = 1
      TabOrder = 0
      OnClick = btn_closeClick
    end
  end
  object m_message: TRichEdit
    Left = 0
    Top = 29
    Width = 393
    Height = 187
    Align = alClient
    Cursor = crArrow
    Font.Charset = ANSI_CHARSET
    Font.Color = clWindowText
    Font.Height = -12
    Font.Name = 'Courier New'
    Font.Style = []
    ParentFont = False
    ScrollBars = ssBoth
    TabOrder = 2
    TabStop = False
    WordWrap = False
    OnEnter = m_messageEnter
  end
  object il_msgs: TImageList
    Bitmap = {
      89504E470D0A1A0A0000000D49484452000000500000001008060000008149F8
      C1000000D14944415478DAED98610E802008853B8E87E8241CCC337592AE51AB
      ADD69C022A06B4DCF8F98C9E9F884E93911142D83821AD6FFD9E9A11988E1AD8
      1CAD7A4CA762229510A50BB06483FA298E81B93C2E5D8CF10E6ECE430D4CC9E3
      1A586B8094812D8BEE8AC02789230954AB89DC222EBD05A50954A989C7A4CF1A
      C2895231B740205613876CEB1A03D7653EA3E634B442A009033D1298D238C440
      00A88A9FC002815411B64860AEE57A95C03411AC0FB4760AB7DE685CF5811A06
      BE4EA0D79BC8A708EC6DC47BF452AF426AAF315EC70E93E9A1A8BBD376150000
      000049454E44AE426082}
  end
end
